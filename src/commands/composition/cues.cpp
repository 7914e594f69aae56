/*
 * Gives each caption a start and end time in seconds within the narration. select_cues prefers an
 * SRT file beside the audio, read through read_srt and parse_srt_time; otherwise it runs ffmpeg's
 * silencedetect, gathers silence starts with silence_starts and hands them to time_cues, which
 * cuts at those silences or spreads the captions evenly.
 */
#include "commands/composition/cues.h"

#include "commands/composition/number_text.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text_units.h"
#include "platform/utf8.h"

#include <algorithm>

namespace lf {

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so the inserted text is never scanned again.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

// Keeps empty parts: a\n\nb split on \n gives a, an empty part and b.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = text.find(separator);
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + separator.size());
  }
  parts.push_back(text);
  return parts;
}

std::string bracketed(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out + "]";
}

}  // namespace

std::optional<double> parse_srt_time(std::string_view raw) {
  std::string text = trim_text(raw);
  std::string_view head = text;
  double fraction = 0;
  // The last comma or dot starts the milliseconds: 01:02:03,250 gives 3723.25; an unreadable
  // fraction counts as zero.
  if (auto mark = text.find_last_of(",."); mark != std::string::npos) {
    head = std::string_view(text).substr(0, mark);
    fraction = parse_decimal(std::string_view(text).substr(mark + 1)).value_or(0) / 1000;
  }
  auto parts = split(head, ":");
  if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
  double values[3] = {0, 0, 0};
  // Two parts read as minutes and seconds, three as hours too; any unreadable part fails the whole
  // time.
  std::size_t first = 3 - parts.size();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto value = parse_decimal(parts[i]);
    if (!value) return std::nullopt;
    values[first + i] = *value;
  }
  return values[0] * 3600 + values[1] * 60 + values[2] + fraction;
}

std::optional<std::vector<TimedCue>> read_srt(const std::filesystem::path& path,
                                              double duration) {
  std::string text;
  try {
    text = read_file_bytes(path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // An unreadable file or invalid UTF-8 gives no cues, which sends the caller to silence
  // detection.
  if (!is_valid_utf8(text)) return std::nullopt;
  while (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  replace_all(text, "\r\n", "\n");
  replace_all(text, "\r", "\n");

  std::vector<TimedCue> cues;
  for (std::string_view block : split(text, "\n\n")) {
    std::vector<std::string> lines;
    for (std::string_view line : split(block, "\n"))
      if (auto trimmed = trim_text(line); !trimmed.empty()) lines.push_back(trimmed);
    // The first line holding --> times the block, and lines before it, such as the cue number, are
    // dropped; an unreadable start counts as 0 and an unreadable end as the start.
    auto time_line = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("-->") != std::string::npos;
    });
    if (time_line == lines.end()) continue;
    auto arrow = time_line->find("-->");
    double start = parse_srt_time(std::string_view(*time_line).substr(0, arrow)).value_or(0);
    double end = parse_srt_time(std::string_view(*time_line).substr(arrow + 3)).value_or(start);
    std::string joined;
    for (auto line = time_line + 1; line != lines.end(); ++line)
      joined += (joined.empty() ? "" : " ") + *line;
    std::string cue_text = trim_text(joined);
    if (cue_text.empty() || end <= 0 || start >= duration) continue;
    // The end is clamped to the duration but kept at least 0.2 s past the start: 9.9 --> 12 in a
    // 10 s narration becomes 9.9 to 10.1.
    cues.push_back({cue_text, std::max(start, 0.0), std::max(std::min(end, duration), start + 0.2)});
  }
  if (cues.empty()) return std::nullopt;
  return cues;
}

std::vector<double> silence_starts(std::string_view log) {
  std::vector<double> starts;
  while (!log.empty()) {
    auto newline = log.find('\n');
    std::string_view line = log.substr(0, newline);
    log.remove_prefix(newline == std::string_view::npos ? log.size() : newline + 1);
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    constexpr std::string_view kMarker = "silence_start:";
    // Only what follows the last silence_start: on a line is read; a line whose rest is not a
    // decimal adds nothing.
    if (auto at = line.rfind(kMarker); at != std::string_view::npos)
      line.remove_prefix(at + kMarker.size());
    if (auto value = parse_decimal(trim_text(line))) starts.push_back(*value);
  }
  return starts;
}

std::vector<std::string> format_time_ranges(const std::vector<TimedCue>& cues) {
  std::vector<std::string> ranges;
  for (const auto& cue : cues) ranges.push_back(fixed_text(cue.start, 2) + "-" + fixed_text(cue.end, 2));
  return ranges;
}

std::vector<TimedCue> time_cues(const std::vector<Subtitle>& subtitles, double duration,
                                const std::optional<std::vector<double>>& silences) {
  const std::size_t n = subtitles.size();
  std::vector<TimedCue> cues;
  if (n == 0) return cues;
  if (n == 1) {
    // A lone caption runs from 0.1 s to 0.1 s before the end, but at least to 0.5 s.
    cues.push_back({subtitles[0].text, 0.1, std::max(duration - 0.1, 0.5)});
    return cues;
  }
  if (silences && silences->size() >= n - 1) {
    std::vector<double> cuts;
    for (std::size_t i = 0; i + 1 < n; ++i)
      cuts.push_back(std::min(std::max((*silences)[i], 0.2), duration - 0.2));
    for (std::size_t j = 0; j < n; ++j) {
      double b = j == 0 ? 0 : cuts[j - 1];
      double e = j + 1 < n ? cuts[j] : duration;
      // Each cue starts 0.15 s after its cut and ends 0.15 s before the next, lasting at least 0.5
      // s: silences at 3 and 6 in 10 s give 0.15-2.85, 3.15-5.85 and 6.15-9.85.
      double s = std::min(b + 0.15, e - 0.3);
      cues.push_back({subtitles[j].text, std::max(s, 0.0),
                      std::min(std::max(e - 0.15, s + 0.5), duration)});
    }
    std::vector<std::string> quoted;
    for (const auto& range : format_time_ranges(cues)) quoted.push_back("\"" + range + "\"");
    log_line("[subtitles] silence-aligned: " + bracketed(quoted));
    return cues;
  }
  // Otherwise the captions share the duration less one second, starting at 0.5 s: three captions
  // over 10 s step by 3 and run 0.5-3.2, 3.5-6.2 and 6.5-9.2.
  double step = std::max(duration - 1, 1.0) / static_cast<double>(n);
  for (std::size_t j = 0; j < n; ++j) {
    double u = static_cast<double>(j) * step + 0.5;
    cues.push_back({subtitles[j].text, std::max(u, 0.0),
                    std::max(u + 0.5, std::min(u + 0.9 * step, duration))});
  }
  return cues;
}

Task<std::vector<TimedCue>> select_cues(std::string audio_path, std::vector<Subtitle> subtitles,
                                        double duration) {
  // narration.mp3 looks for narration.srt, and its cues are used only when there are at least two.
  auto caption_path = std::filesystem::path(audio_path).replace_extension("srt");
  if (auto captions = read_srt(caption_path, duration); captions && captions->size() >= 2) {
    log_line("[subtitles] edge-tts srt \u2192 " + std::to_string(captions->size()) +
             " synced cues");
    co_return std::move(*captions);
  }

  std::vector<std::string> args{"-i", audio_path, "-af", "silencedetect=noise=-30dB:d=0.4",
                                "-f", "null", "-"};
  auto outcome = co_await run_process("ffmpeg", std::move(args));
  // A failed spawn leaves this list empty but still passes it as given, so two or more captions
  // fall back to even spacing.
  std::vector<double> silences;
  if (!outcome.started) {
    log_line("[silencedetect] spawn err: " + outcome.start_error);
  } else {
    silences = silence_starts(utf8_sanitize(outcome.err));
    std::sort(silences.begin(), silences.end());
    std::vector<std::string> numbers;
    for (double s : silences) numbers.push_back(float_text(s));
    log_line("[silencedetect] found " + std::to_string(silences.size()) +
             " boundaries: " + bracketed(numbers));
  }
  co_return time_cues(subtitles, duration, silences);
}

}  // namespace lf
