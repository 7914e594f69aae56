// The voice-over command: the script spoken into an MP3 with its SRT captions.
#pragma once

#include "commands/surface/app_handle.h"
#include "commands/surface/records.h"
#include "platform/runtime.h"

#include <chrono>
#include <string>

namespace lf {

// How long one speech-tool attempt may run: `base` plus `per_byte` for each byte of the text
// (60 s + 0.1 s a byte: 3.5 minutes for a 1,500-byte script, several times its spoken length).
struct SpeechBound {
  std::chrono::milliseconds base{60000};
  std::chrono::milliseconds per_byte{100};
};

// Yields the MP3's path. An attempt still running past its bound is killed with its process
// group and counts as failed.
Task<std::string> generate_voiceover(AppHandle app, TtsRequest req, SpeechBound bound = {});

}  // namespace lf
