// The compose command: screenshots, pictures, voice and captions into the finished MP4.
#pragma once

#include "commands/surface/app_handle.h"
#include "commands/surface/records.h"
#include "platform/runtime.h"

#include <string>

namespace lf {

// Yields the saved video's path.
Task<std::string> compose_video(AppHandle app, ComposeRequest req);

}  // namespace lf
