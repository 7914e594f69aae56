// Which installed font draws an overlay text: drawtext draws a whole text with one font, and a
// character that font has no glyph for comes out as an empty box.
#pragma once

#include "commands/composition/font_face.h"

#include <optional>
#include <string>
#include <string_view>

namespace lf {

struct FontChoice {
  std::string file;         // the font file, as found on disk
  std::string filter_path;  // the same, written for drawtext's fontfile option
  FontFace* face = nullptr;
  std::u32string text;      // the text without the characters the font has no glyph for
};

// Of the listed fonts that exist (the list for the text's script first), the one with glyphs
// for the most characters of `text`; a tie goes to the earlier. Characters it lacks are left out
// (emoji, for one: no listed font has them). None, after the warning of `font_for_text`, when no
// listed font can be read.
std::optional<FontChoice> choose_font(FontBook& book, std::string_view text);

}  // namespace lf
