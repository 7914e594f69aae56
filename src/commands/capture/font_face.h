// A font file opened with FreeType, measured the way ffmpeg's drawtext lays out its text: which
// characters it has glyphs for, and the size of the block a text makes at a pixel size.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace lf {

// The text_w and text_h that drawtext computes for a text.
struct TextBlock {
  int width = 0;
  int height = 0;
  int line_height = 0;  // the tallest glyph box: one line's height without spacing
  int ascent = 0;       // the highest glyph top above the baseline
};

class FontFace {
 public:
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // The first face of the file (the one drawtext uses); none when FreeType cannot read it.
  static std::unique_ptr<FontFace> open(const std::string& path);

  bool has_glyph(char32_t c) const;
  // The block `text` makes at `pixel_size` with `line_spacing` between lines: the widest line's
  // advance sum (with drawtext's kerning and tab stops) and the line count times the tallest
  // glyph box, plus the spacing.
  TextBlock measure(std::u32string_view text, int pixel_size, int line_spacing);

 private:
  struct Metrics {
    int advance = 0;
    int y_min = 0, y_max = 0;
  };
  FontFace() = default;
  void use_size(int pixel_size);
  const Metrics& metrics(char32_t c, int pixel_size);

  struct Handles;
  std::unique_ptr<Handles> handles_;
  std::map<std::pair<int, char32_t>, Metrics> cache_;
  int sized_ = 0;
};

// Line breaks as drawtext reads them.
bool is_drawtext_newline(char32_t c);

// The fonts opened during one compose run, each opened once.
class FontBook {
 public:
  // None when the file cannot be read as a font.
  FontFace* face(const std::string& path);

 private:
  std::map<std::string, std::unique_ptr<FontFace>> faces_;
};

}  // namespace lf
