// A screenshot as a person sees it: transparent parts of the page shown on the browser's canvas.
#pragma once

#include "commands/capture/page_color_scheme.h"
#include "platform/runtime.h"

#include <filesystem>
#include <string>

namespace lf {

// The ffmpeg filter that lays a width x height image over `canvas` and drops its alpha channel.
std::string on_canvas_filter(std::uint32_t width, std::uint32_t height, CanvasColor canvas);

// Replaces a PNG that may hold transparent pixels by the same picture on the canvas of `scheme`
// (white, or the dark canvas a dark page asks for), so that the blank test, the trim, the crops
// and the video all see what a browser window shows (a transparent page background would
// otherwise read as black). An opaque PNG is left as it is. Throws Failure when the picture
// cannot be rewritten (a full disk, ffmpeg missing).
Task<void> put_on_canvas(std::filesystem::path image, ColorScheme scheme);

}  // namespace lf
