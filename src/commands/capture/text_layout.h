// How drawtext lays out an overlay text drawn with the fonts of a FontChoice. A text that one
// font draws whole is one drawtext, measured as drawtext measures it. A text that needs several
// fonts is drawn in runs, one drawtext for each stretch of a line in one font, placed side by
// side in drawing order; its lines share one line height and keep their baselines, as in one
// drawtext.
#pragma once

#include "commands/capture/font_face.h"
#include "commands/capture/glyph_coverage.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

// The text of one drawtext filter.
struct DrawnText {
  std::string text;               // what drawtext is to draw (UTF-8), line breaks as "\n"
  bool in_drawing_order = false;  // already shaped: drawtext must draw it unshaped
  std::string font;               // for the fontfile option
  int x = 0, y = 0;               // its drawtext's place from the top left of the block (runs)
};

// The drawtext that draws the one box round a block drawn in runs. Its text, a form feed (a line
// break to drawtext, and no white space to the option parser), draws no glyph; its box, text_w
// + 2 x border wide and text_h + 2 x border high, gets the block's size from the border and the
// spacing of the two empty lines.
struct BoxPiece {
  std::string font;  // for the fontfile option
  int border = 0;    // boxborderw
  int line_spacing = 0;
  int x = 0, y = 0;  // from the top left of the block
};

struct TextLayout {
  TextBlock block;
  bool in_runs = false;  // false: pieces holds the whole text, placed by the overlay's x and y
  std::vector<DrawnText> pieces;  // no white space at their ends; blank runs left out
  std::optional<BoxPiece> box;    // in runs, for an overlay with a box (set by the fitting)
};

// The block `text` (lines joined by "\n", in reading order) makes at the size.
TextBlock measure_text(const FontChoice& fonts, std::u32string_view text, int pixel_size,
                       int line_spacing);
// The same, with the drawtext pieces that draw it.
TextLayout lay_out_text(const FontChoice& fonts, std::u32string_view text, int pixel_size,
                        int line_spacing);

// The box piece for `block` with `border` pixels of box round it on every side (the width
// rounded up to an even count).
BoxPiece box_piece(const FontChoice& fonts, int pixel_size, const TextBlock& block, int border);

}  // namespace lf
