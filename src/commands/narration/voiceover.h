// The voice-over command: the script spoken into an MP3 with its SRT captions.
#pragma once

#include "commands/surface/app_handle.h"
#include "commands/surface/records.h"
#include "platform/runtime.h"

#include <string>

namespace lf {

// Yields the MP3's path.
Task<std::string> generate_voiceover(AppHandle app, TtsRequest req);

}  // namespace lf
