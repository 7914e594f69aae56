// Coloured stand-in frames for a page that could not be photographed.
#pragma once

#include "platform/runtime.h"

#include <optional>
#include <string>
#include <vector>

namespace lf {

// The ffmpeg filter that draws `text` (already escaped) in white, centred, with `font`
// (a filter-ready path); "null" without a font.
std::string placeholder_filter(const std::string& escaped_text,
                               const std::optional<std::string>& font);

// Paints `fallback_0.png` .. `fallback_2.png` (1080 x 1920, one colour each) into the shots
// folder with `overlay_text` drawn on them when a font for it exists. Gives all three paths,
// also for a frame ffmpeg could not write.
Task<std::vector<std::string>> make_placeholder_frames(std::string overlay_text);

}  // namespace lf
