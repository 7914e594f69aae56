#include "commands/capture/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <algorithm>
#include <climits>

namespace lf {

struct FontFace::Handles {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Handles() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::open(const std::string& path) {
  std::unique_ptr<FontFace> font(new FontFace);
  font->handles_ = std::make_unique<Handles>();
  if (FT_Init_FreeType(&font->handles_->library)) return nullptr;
  if (FT_New_Face(font->handles_->library, path.c_str(), 0, &font->handles_->face)) return nullptr;
  // A font without scalable outlines (a colour-bitmap emoji font) cannot be drawn at the sizes
  // the overlays use.
  if (!FT_IS_SCALABLE(font->handles_->face)) return nullptr;
  return font;
}

bool FontFace::has_glyph(char32_t c) const {
  return FT_Get_Char_Index(handles_->face, static_cast<FT_ULong>(c)) != 0;
}

bool is_drawtext_newline(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U'\f' || c == U'\v';
}

void FontFace::use_size(int pixel_size) {
  if (sized_ != pixel_size &&
      FT_Set_Pixel_Sizes(handles_->face, 0, static_cast<FT_UInt>(pixel_size)) == 0)
    sized_ = pixel_size;
}

const FontFace::Metrics& FontFace::metrics(char32_t c, int pixel_size) {
  auto key = std::make_pair(pixel_size, c);
  if (auto found = cache_.find(key); found != cache_.end()) return found->second;
  FT_Face face = handles_->face;
  Metrics m;
  use_size(pixel_size);
  // The glyph drawtext loads: default load flags, its box taken from the rendered bitmap.
  if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT) == 0) {
    m.advance = static_cast<int>(face->glyph->advance.x >> 6);
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) == 0) {
      if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
        FT_BBox box;
        FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
        m.y_min = static_cast<int>(box.yMin);
        m.y_max = static_cast<int>(box.yMax);
      }
      FT_Done_Glyph(glyph);
    }
  }
  return cache_.emplace(key, m).first->second;
}

TextBlock FontFace::measure(std::u32string_view text, int pixel_size, int line_spacing) {
  if (text.empty()) return {};
  FT_Face face = handles_->face;
  const bool kerning = FT_HAS_KERNING(face);
  const int tab = 4 * metrics(U' ', pixel_size).advance;

  // drawtext's line height is its tallest glyph box over the whole text, line breaks included.
  int y_min = INT_MAX, y_max = INT_MIN;
  for (char32_t c : text) {
    const Metrics& m = metrics(c, pixel_size);
    y_min = std::min(y_min, m.y_min);
    y_max = std::max(y_max, m.y_max);
  }
  const int glyph_height = y_max - y_min;

  int x = 0, widest = 0, lines = 1;
  char32_t previous = 0, last_glyph = 0;
  bool after_glyph = false;
  for (char32_t c : text) {
    if (previous == U'\r' && c == U'\n') continue;
    previous = c;
    if (is_drawtext_newline(c)) {
      widest = std::max(widest, x);
      x = 0;
      ++lines;
      continue;
    }
    // drawtext kerns with character codes where FreeType expects glyph indices, and from the
    // last glyph of the line before; the same here, so that the widths agree.
    if (kerning && after_glyph && c != 0) {
      FT_Vector delta{0, 0};
      use_size(pixel_size);
      FT_Get_Kerning(face, static_cast<FT_UInt>(last_glyph), static_cast<FT_UInt>(c),
                     FT_KERNING_DEFAULT, &delta);
      x += static_cast<int>(delta.x >> 6);
    }
    last_glyph = c;
    after_glyph = true;
    if (c == U'\t')
      x = tab > 0 ? (x / tab + 1) * tab : x;
    else
      x += metrics(c, pixel_size).advance;
  }
  widest = std::max(widest, x);
  return {widest, (lines - 1) * (glyph_height + line_spacing) + glyph_height, glyph_height, y_max};
}

FontFace* FontBook::face(const std::string& path) {
  auto found = faces_.find(path);
  if (found == faces_.end()) found = faces_.emplace(path, FontFace::open(path)).first;
  return found->second.get();
}

}  // namespace lf
