// Coloured stand-in frames for a page that could not be photographed.
#pragma once

#include "commands/capture/text_fit.h"
#include "platform/runtime.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

// The heading of the placeholder frames: the first 40 characters of `text`, white, size 48
// where it fits, fitted inside a frame of the given size like the video's overlays, in fonts
// that have its characters. None, after a warning, without a font. What no installed font draws
// is left out, and logged.
std::optional<FittedText> fit_heading(FontBook& fonts, std::string_view text, int frame_width,
                                      int frame_height);

// The ffmpeg filter that draws the fitted heading centred on a frame of the given size; "null"
// without one.
std::string placeholder_filter(const std::optional<FittedText>& heading, int frame_width,
                               int frame_height);

// Paints `fallback_0.png` .. `fallback_2.png` (1080 x 1920, one colour each) into the shots
// folder with `overlay_text` drawn on them when a font for it exists. Gives all three paths,
// also for a frame ffmpeg could not write.
Task<std::vector<std::string>> make_placeholder_frames(std::string overlay_text);

}  // namespace lf
