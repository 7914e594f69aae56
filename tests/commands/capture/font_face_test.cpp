// Glyph boxes and text blocks measured with FreeType as drawtext measures them.
#include "commands/capture/font_face.h"

#include "commands/composition/media_fixtures.h"
#include "platform/text_units.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lf {
namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// The box drawtext draws round a text (no border) is exactly the block measured for it.
TEST(FontFace, MeasuresTheBlockDrawtextDraws) {
  FontBook fonts;
  struct Case {
    std::string font;
    std::string text;
    int size, spacing;
  };
  const Case cases[] = {
      {kDejaVu, "Hello, World", 54, 0},
      {kDejaVu, "AVATAR WAVE Tojo", 88, 0},
      {kDejaVu, "two\nlines of text", 64, 12},
      {kDejaVu, "tab\there", 40, 0},
      {kDejaVu, "Ünïcödé ÅÇ gyp", 72, 18},
      {kNotoCjk, "日本語のタイトル「引用」。", 54, 12},
      {kNotoCjk, "$9.99 · ★ 4.8。\n한국어", 64, 0},
  };
  test::ScratchDir dir;
  std::vector<std::string> filters;
  std::vector<TextBlock> measured;
  for (const auto& c : cases) {
    FontFace* face = fonts.face(c.font);
    ASSERT_NE(face, nullptr);
    measured.push_back(face->measure(code_points(c.text), c.size, c.spacing));
    const auto file = dir.path / ("text_" + std::to_string(filters.size()) + ".txt");
    test::write_text(file, c.text);
    filters.push_back("drawtext=textfile='" + file.string() + "':expansion=none:fontfile='" +
                      c.font + "':fontcolor=white@0:fontsize=" + std::to_string(c.size) +
                      ":line_spacing=" + std::to_string(c.spacing) +
                      ":box=1:boxcolor=white:boxborderw=0:x=20:y=20:enable=1");
  }
  auto frames = test::render_each(filters, 1400, 400, "black");
  ASSERT_EQ(frames.size(), filters.size() + 1);
  for (std::size_t i = 0; i < filters.size(); ++i) {
    int left = 1400, right = -1, top = 400, bottom = -1;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 1400; ++x)
        if (*frames[i].at(x, y) > 128) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    EXPECT_EQ(right - left + 1, measured[i].width) << cases[i].text;
    EXPECT_EQ(bottom - top + 1, measured[i].height) << cases[i].text;
  }
}

}  // namespace
}  // namespace lf
