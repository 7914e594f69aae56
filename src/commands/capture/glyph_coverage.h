// Which installed fonts draw an overlay text: drawtext draws a text with one font, and a
// character that font has no glyph for comes out as an empty box; a text mixing scripts that no
// one font covers is drawn in runs, each in a font that has its glyphs.
#pragma once

#include "commands/capture/font_face.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

struct FontFile {
  std::string file;         // as found on disk
  std::string filter_path;  // the same, written for drawtext's fontfile option
  FontFace* face = nullptr;
};

struct FontChoice {
  // The font with glyphs for the most characters first, then those that have glyphs it lacks.
  std::vector<FontFile> fonts;
  std::u32string text;      // the text without the characters no font has a glyph for
  std::u32string left_out;  // the code points left out, each once
  // No text made of the characters of `text`, line breaks and an ellipsis is changed by
  // drawtext's shaping (no right-to-left or joining script).
  bool never_shaped = false;
};

// Of the listed fonts that exist (the list for the text's script first), the one with glyphs
// for the most characters of `text` (a tie goes to the earlier), then the others that draw what
// it lacks. Characters no font has are left out (emoji, for one: no listed font has them), each
// with the whole user-perceived character it is part of. None, after the warning of
// `font_for_text`, when no listed font can be read.
std::optional<FontChoice> choose_font(FontBook& book, std::string_view text);

// "U+1F680 U+1F525": the characters, for a log line.
std::string code_point_list(std::u32string_view chars);

}  // namespace lf
