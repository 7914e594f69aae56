// Subtitle cues: which texts the video shows near its bottom edge, and when.
#pragma once

#include "commands/surface/records.h"
#include "platform/runtime.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

// One subtitle in the timeline of the narration audio (seconds from its start).
struct TimedCue {
  std::string text;
  double start = 0;
  double end = 0;
};

// The cues of the video: the speech tool's captions beside the audio when they hold at least two
// cues, else the request's subtitle texts timed at the audio's pauses or evenly. Never fails.
Task<std::vector<TimedCue>> select_cues(std::string audio_path, std::vector<Subtitle> subtitles,
                                        double duration);

// The cues of a SubRip file within `duration`; none when unreadable or without a cue.
std::optional<std::vector<TimedCue>> read_srt(const std::filesystem::path& path, double duration);
// "00:00:01,500" → 1.5; none when malformed.
std::optional<double> parse_srt_time(std::string_view text);
// The times of the "silence_start:" lines of an ffmpeg silencedetect log, in log order.
std::vector<double> silence_starts(std::string_view log);
// One cue per subtitle: at the silences when there are enough, else evenly spread.
std::vector<TimedCue> time_cues(const std::vector<Subtitle>& subtitles, double duration,
                                const std::optional<std::vector<double>>& silences);
// "0.15-2.85" per cue.
std::vector<std::string> format_time_ranges(const std::vector<TimedCue>& cues);

}  // namespace lf
