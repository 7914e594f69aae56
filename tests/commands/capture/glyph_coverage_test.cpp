// Which fonts draw a text, and what is left out; then, on frames: every kept character, drawn
// in the font that draws it, looks unlike that font's empty box, and every left-out one is the
// main font's box.
#include "commands/capture/glyph_coverage.h"

#include "commands/composition/media_fixtures.h"
#include "platform/text_units.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace lf {
namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

TEST(GlyphCoverage, EachTextGetsFontsWithItsGlyphs) {
  struct Case {
    std::string text;
    std::vector<std::string> fonts;  // the main font first
    std::string kept;
    std::string left_out;
  };
  const Case cases[] = {
      {"$9.99 · ★ 4.8。", {kNotoCjk}, "$9.99 · ★ 4.8。", ""},
      {"Ｆｕｌｌ－ｗｉｄｔｈ　ＡＢＣ！", {kNotoCjk}, "Ｆｕｌｌ－ｗｉｄｔｈ　ＡＢＣ！", ""},
      {"価格：１，２８０円（税込）、送料無料。", {kNotoCjk}, "価格：１，２８０円（税込）、送料無料。", ""},
      {"「Hello」", {kNotoCjk}, "「Hello」", ""},
      {"Plain English words", {kDejaVu}, "Plain English words", ""},
      {"emoji 🚀🔥 rocket", {kDejaVu}, "emoji rocket", "🚀🔥"},
      {"🚀 Launch day 🔥 50% off ✨🚀", {kDejaVu}, "Launch day 50% off", "🚀🔥✨"},
      {"مرحبا עברית", {kDejaVu}, "مرحبا עברית", ""},
      // Mixed scripts that no one font covers: the font with most of the characters, then the
      // one that draws the rest; nothing drawable is left out.
      {"中文 مرحبا بكم", {kDejaVu, kNotoCjk}, "中文 مرحبا بكم", ""},
      {"日本語 と العربية mixed 🚀", {kDejaVu, kNotoCjk}, "日本語 と العربية mixed", "🚀"},
      {"🚀🔥", {kDejaVu}, "", "🚀🔥"},
      // A joined emoji goes whole, and the fonts are chosen for what is drawn: the one that has
      // only the emoji's other half is not among them.
      {"中文 👩‍⚕️", {kNotoCjk}, "中文", "👩‍⚕️"},
  };
  FontBook book;
  test::ScratchDir dir;
  std::vector<std::string> filters;
  struct Check {
    std::string what;
    std::string font;
    bool expect_box;
  };
  std::vector<Check> checks;
  auto draw = [&](const std::string& font, char32_t c) {
    std::string one;
    append_utf8(one, c);
    const auto file = dir.path / ("char_" + std::to_string(filters.size()) + ".txt");
    test::write_text(file, one);
    filters.push_back("drawtext=textfile='" + file.string() + "':expansion=none:fontfile='" +
                      font + "':fontcolor=white:fontsize=64:x=20:y=20:enable=1");
  };
  std::set<std::pair<std::string, char32_t>> seen;
  for (const auto& c : cases) {
    auto choice = choose_font(book, c.text);
    ASSERT_TRUE(choice) << c.text;
    std::vector<std::string> files;
    for (const auto& font : choice->fonts) files.push_back(font.file);
    EXPECT_EQ(files, c.fonts) << c.text;
    std::string kept, left_out;
    for (char32_t k : choice->text) append_utf8(kept, k);
    for (char32_t k : choice->left_out) append_utf8(left_out, k);
    EXPECT_EQ(kept, c.kept) << c.text;
    EXPECT_EQ(left_out, c.left_out) << c.text;
    for (char32_t k : code_points(c.text)) {
      if (k == U' ') continue;
      std::string font = choice->fonts.front().file;
      for (const auto& f : choice->fonts)
        if (f.face->has_glyph(k)) {
          font = f.file;
          break;
        }
      // U+10FFFF is in no font: it draws the empty box.
      for (char32_t drawn : {char32_t{0x10FFFF}, k}) {
        if (!seen.insert({font, drawn}).second) continue;
        draw(font, drawn);
        const bool dropped = code_points(c.kept).find(drawn) == std::u32string::npos;
        checks.push_back({drawn == 0x10FFFF ? "box" : c.text + " / U+" + std::to_string(drawn),
                          font, dropped});
      }
    }
  }
  auto frames = test::render_each(filters, 120, 120, "black");
  ASSERT_EQ(frames.size(), filters.size() + 1);
  std::map<std::string, const test::Frame*> box;
  for (std::size_t i = 0; i < checks.size(); ++i)
    if (checks[i].what == "box") box[checks[i].font] = &frames[i];
  for (std::size_t i = 0; i < checks.size(); ++i) {
    if (checks[i].what == "box") continue;
    const test::Frame* empty = box[checks[i].font];
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(frames[i].rgb == empty->rgb, checks[i].expect_box) << checks[i].what;
  }
}

TEST(GlyphCoverage, CodePointList) {
  EXPECT_EQ(code_point_list(U"\U0001F680\u2728a"), "U+1F680 U+2728 U+0061");
  EXPECT_EQ(code_point_list(U""), "");
}

}  // namespace
}  // namespace lf
