// Right-to-left text and Arabic joining as ffmpeg's drawtext prepares a text before drawing it
// (its text shaping, on by default in a build with libfribidi, as Debian's is): each line in
// drawing order, Arabic letters in their joined forms, brackets of right-to-left text mirrored.
#pragma once

#include <string>
#include <string_view>

namespace lf {

struct ShapedText {
  std::u32string drawn;   // the characters drawtext draws, each line in drawing order
  std::u32string source;  // for each of them, the character of the text it stands for
};

// What drawtext's text shaping makes of `text`: the same calls into libfribidi, in its order.
ShapedText shape_like_drawtext(std::u32string_view text);

// False when shaping leaves `text` as it is, and any text made of its characters, line breaks
// and an ellipsis: no right-to-left or Arabic character, none that joins, no U+FEFF.
bool shaping_may_change(std::u32string_view text);

}  // namespace lf
