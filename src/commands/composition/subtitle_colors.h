// Subtitle colours from the page's brand colour: a text colour and a box that stay readable
// over any picture, written in forms ffmpeg reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lf {

struct SubtitleColors {
  std::string font;
  std::string box;  // colour@alpha
};

struct Rgb {
  double r = 0, g = 0, b = 0;  // 0 to 255, sRGB-encoded
};

// The text and box colours of the subtitles. The box is the brand colour (or black) at an
// alpha over an unknown picture, so the choice holds for every picture from black to white:
// text against the box reaches a contrast ratio of at least 4.5:1 in the worst case, in the
// encoded video too. Colours too middling for white or black text even on an opaque box get
// the box shaded toward black or tinted toward white. No brand colour, `transparent` and
// unreadable texts give white on black@0.6 (the latter two logged).
SubtitleColors subtitle_colors(const std::optional<std::string>& brand_color);

// The brand colour's value: "#" and six hex digits, the short and alpha hex forms, rgb()/rgba(),
// and the fifteen colour names the page capture keeps. The alpha digits are not used (the box
// has its own alpha). None for `transparent` and for anything unreadable.
std::optional<Rgb> read_brand_color(std::string_view text);

// WCAG relative luminance and contrast ratio (1 to 21).
double relative_luminance(const Rgb& color);
double contrast_ratio(const Rgb& a, const Rgb& b);

}  // namespace lf
