// The length of the narration audio, measured with ffprobe or read from ffmpeg's log.
#pragma once

#include "platform/runtime.h"

#include <optional>
#include <string>
#include <string_view>

namespace lf {

// Seconds; none when neither ffprobe nor ffmpeg's "Duration:" line gives it.
Task<std::optional<double>> measure_audio_duration(std::string audio_path);
// The whole seconds of the first "Duration: HH:MM:SS.ss" in an ffmpeg log (the fraction is not
// counted); none without such a line.
std::optional<double> duration_from_ffmpeg_log(std::string_view log);

}  // namespace lf
