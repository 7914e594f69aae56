// A screenshot as a person sees it: transparent parts of the page shown on white.
#pragma once

#include "platform/runtime.h"

#include <filesystem>
#include <string>

namespace lf {

// The ffmpeg filter that lays a width x height image over white and drops its alpha channel.
std::string on_white_filter(std::uint32_t width, std::uint32_t height);

// Replaces a PNG that may hold transparent pixels by the same picture on white, so that the
// blank test, the trim, the crops and the video all see what a browser window shows (a
// transparent page background would otherwise read as black). An opaque PNG is left as it is.
// Throws Failure when the picture cannot be rewritten (a full disk, ffmpeg missing).
Task<void> put_on_white(std::filesystem::path image);

}  // namespace lf
