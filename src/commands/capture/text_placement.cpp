/*
 * Turns an overlay's Placement into drawtext's x and y expressions, and into the integer top left
 * those expressions give a block, so pieces drawn in runs land where one drawtext would put the
 * whole block.
 */
#include "commands/capture/text_placement.h"

#include <charconv>

namespace lf {

namespace {

// The shortest text that reads back as the share: 0.06, 0.11.
std::string share_text(double share) {
  // to_chars with no precision writes the shortest form that reads back exactly, so 0.06 stays
  // 0.06 in the expression.
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, share).ptr;
  return std::string(buffer, end);
}

}  // namespace

std::string x_expression() { return "(w-text_w)/2"; }

std::string y_expression(const Placement& place) {
  switch (place.row) {
    case Placement::Row::from_top: return "h*" + share_text(place.share);
    case Placement::Row::above_bottom: return "h-text_h-h*" + share_text(place.share);
    case Placement::Row::middle: break;
  }
  return "(h-text_h)/2";
}

Point block_origin(const Placement& place, int frame_width, int frame_height, int block_width,
                   int block_height) {
  const double w = frame_width, h = frame_height, tw = block_width, th = block_height;
  double y = (h - th) / 2;
  if (place.row == Placement::Row::from_top) y = h * place.share;
  if (place.row == Placement::Row::above_bottom) y = h - th - h * place.share;
  // The cast cuts toward zero as drawtext does: w=1080 and tw=301 give 389.5, so 389.
  return {static_cast<int>((w - tw) / 2), static_cast<int>(y)};
}

}  // namespace lf
