// Fitting an overlay text into the frame: the text keeps its specified lines and size when they
// fit; otherwise it is wrapped to the width measured with its fonts, and sized down when the
// lines are too many for the room the overlay has.
#pragma once

#include "commands/capture/glyph_coverage.h"
#include "commands/capture/text_layout.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lf {

// How one overlay draws its text when the text fits.
struct OverlayStyle {
  int font_size = 0;
  int line_spacing = 0;  // 0 for an overlay whose filter sets none
  int box_border = 0;    // 0 for an overlay without a box
  // Lines of the specified layout: wrap_columns at these columns; none: the text's own lines.
  std::optional<std::size_t> columns;
  // The most of the frame height the text block may take.
  double height_share = 1.0;
};

struct FittedText {
  std::string text;  // lines joined by "\n", in reading order (layout holds what is drawn)
  int font_size = 0;
  int line_spacing = 0;
  TextLayout layout;        // how drawtext draws it
  std::u32string left_out;  // characters of the text that no installed font draws
};

// The room between a text's box and the frame edge, on every side: 1% of the shorter side of
// the frame.
int frame_margin(int frame_width, int frame_height);

// `text` (only characters `fonts` draw, changed as the filter's escaping changes them) laid out
// to fit a frame of the given size with its box and margin: the specified layout when it fits;
// else lines wrapped at the measured width (at spaces, else after '/', '.', '-' and the like,
// else between any two characters); else smaller sizes down to 40% of the specified one; a text
// still too long there ends its last line with "…".
FittedText fit_text(const FontChoice& fonts, std::u32string_view text, const OverlayStyle& style,
                    int frame_width, int frame_height);

// `text` in its drawn form (drawn_form: composed, without soft hyphens) drawn by the fonts
// `choose_font` gives it (without the characters none of them has), fitted to the frame; none
// when no listed font can be read.
std::optional<FittedText> fit_overlay_text(FontBook& book, std::string_view text,
                                           const OverlayStyle& style, int frame_width,
                                           int frame_height);

}  // namespace lf
