/*
 * Finds the narration's length in seconds: ffprobe's format duration first, then the Duration line
 * ffmpeg writes to stderr when given only an input.
 */
#include "commands/composition/audio_duration.h"

#include "commands/composition/number_text.h"
#include "platform/process.h"
#include "platform/text_units.h"
#include "platform/utf8.h"

namespace lf {

std::optional<double> duration_from_ffmpeg_log(std::string_view log) {
  constexpr std::string_view kMarker = "Duration:";
  auto at = log.find(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = log.substr(at + kMarker.size());
  // Everything from the first dot on is cut, so " 00:01:23.45, start: 0" becomes "00:01:23" and
  // yields 83 seconds.
  rest = rest.substr(0, rest.find('.'));
  std::string clock = trim_text(rest);
  std::vector<std::string_view> parts;
  std::string_view remaining = clock;
  for (auto colon = remaining.find(':'); colon != std::string_view::npos;
       colon = remaining.find(':')) {
    parts.push_back(remaining.substr(0, colon));
    remaining.remove_prefix(colon + 1);
  }
  parts.push_back(remaining);
  if (parts.size() != 3) return std::nullopt;
  // A part that does not read as a decimal counts as zero instead of failing the whole line.
  auto read = [](std::string_view part) { return parse_decimal(part).value_or(0); };
  return read(parts[0]) * 3600 + read(parts[1]) * 60 + read(parts[2]);
}

Task<std::optional<double>> measure_audio_duration(std::string audio_path) {
  std::vector<std::string> probe_args{"-v", "error", "-show_entries", "format=duration", "-of",
                                      "default=noprint_wrappers=1:nokey=1", audio_path};
  auto probe = co_await run_process("ffprobe", std::move(probe_args));
  // Only a positive reading is taken; empty, zero or unreadable output falls through to the log.
  if (probe.started && probe.exit_code == 0 && probe.signal == 0) {
    auto value = parse_decimal(trim_text(utf8_sanitize(probe.out)));
    if (value && *value > 0) co_return value;
  }
  std::vector<std::string> log_args{"-i", audio_path};
  auto log = co_await run_process("ffmpeg", std::move(log_args));
  // Only the start is checked, not the exit status: the log is read however the run ends.
  if (!log.started) co_return std::nullopt;
  co_return duration_from_ffmpeg_log(utf8_sanitize(log.err));
}

}  // namespace lf
