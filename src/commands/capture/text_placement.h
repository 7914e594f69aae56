// Where an overlay's text block stands in the frame: centred across, and placed down the frame
// by its drawtext y expression. A text drawn in runs is placed piece by piece at the very pixels
// those expressions give its whole block.
#pragma once

#include <string>

namespace lf {

struct Placement {
  enum class Row { middle, from_top, above_bottom } row = Row::middle;
  double share = 0;  // of the frame height, for from_top and above_bottom
};

// The drawtext x and y expressions, over w, h, text_w and text_h.
std::string x_expression();
std::string y_expression(const Placement& place);

struct Point {
  int x = 0, y = 0;
};

// The top left of a block of the given size, as drawtext evaluates those expressions (in double
// precision, then cut toward zero to its integer position).
Point block_origin(const Placement& place, int frame_width, int frame_height, int block_width,
                   int block_height);

}  // namespace lf
