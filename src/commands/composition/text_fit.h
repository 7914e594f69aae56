// Fitting an overlay text into the frame: the text keeps its specified lines and size when they
// fit; otherwise it is wrapped to the measured width of its font, and sized down when the lines
// are too many for the room the overlay has.
#pragma once

#include "commands/composition/font_face.h"
#include "commands/composition/glyph_coverage.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lf {

// How one overlay draws its text when the text fits.
struct OverlayStyle {
  int font_size = 0;
  int line_spacing = 0;  // 0 for an overlay whose filter sets none
  int box_border = 0;
  // Lines of the specified layout: wrap_columns at these columns; none: the text's own lines.
  std::optional<std::size_t> columns;
  // The most of the frame height the text block may take.
  double height_share = 1.0;
};

struct FittedText {
  std::string text;  // lines joined by "\n"
  int font_size = 0;
  int line_spacing = 0;
  std::string font;  // the font file, written for drawtext's fontfile option
};

// The room between a text's box and the frame edge, on every side: 1% of the shorter side of
// the frame.
int frame_margin(int frame_width, int frame_height);

// `text` (only characters `font` draws) laid out to fit a frame of the given size with its box
// and margin: the specified layout when it fits; else lines wrapped at the measured width (at
// spaces, else after '/', '.', '-' and the like, else between any two characters); else smaller
// sizes down to 40% of the specified one; a text still too long there ends its last line with
// "…".
FittedText fit_text(FontFace& font, std::u32string_view text, const OverlayStyle& style,
                    int frame_width, int frame_height);

// `text` drawn by the font `choose_font` gives it (without the characters that font lacks),
// fitted to the frame; none when no listed font can be read.
std::optional<FittedText> fit_overlay_text(FontBook& book, std::string_view text,
                                           const OverlayStyle& style, int frame_width,
                                           int frame_height);

}  // namespace lf
