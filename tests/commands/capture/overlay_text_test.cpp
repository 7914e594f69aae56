#include "commands/capture/overlay_text.h"

#include "cluster_texts.h"
#include "commands/composition/media_fixtures.h"
#include "platform/text_units.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace lf {
namespace {

const char* kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(FontForText, ChoosesTheListByScript) {
  ASSERT_TRUE(std::filesystem::exists(kNotoCjk));
  ASSERT_TRUE(std::filesystem::exists(kDejaVu));
  struct Case {
    const char* text;
    const char* font;
  };
  // On this machine the CJK lists find Noto CJK, the default list DejaVu.
  const Case cases[] = {
      {"Hello \xED\x95\x9C world", kNotoCjk},            // one Hangul syllable
      {"\xE3\x81\x8B\xE6\xBC\xA2\xE5\xAD\x97", kNotoCjk},  // kana + ideographs
      {"\xE6\xBC\xA2\xE5\xAD\x97", kNotoCjk},              // ideographs only
      {"\xE3\x81\x8B\xED\x95\x9C", kNotoCjk},              // kana then Hangul
      {"caf\xC3\xA9", kDejaVu},
      {"", kDejaVu},
  };
  for (const auto& c : cases) {
    auto font = font_for_text(c.text);
    ASSERT_TRUE(font) << c.text;
    EXPECT_EQ(*font, c.font) << c.text;
  }
}

// Every installed file of every list is a candidate, the text's own list first.
TEST(FontForText, InstalledFontsStartWithTheScriptsOwnList) {
  const std::vector<std::string> cjk_first{kNotoCjk, kDejaVu}, latin_first{kDejaVu, kNotoCjk};
  EXPECT_EQ(installed_fonts_for_text("\xED\x95\x9C"), cjk_first);
  EXPECT_EQ(installed_fonts_for_text("caf\xC3\xA9 \xE3\x80\x82"), latin_first);
  EXPECT_EQ(filter_font_path("C:\\Windows\\Fonts\\malgun.ttf"), "C\\:/Windows/Fonts/malgun.ttf");
}

TEST(EscapeDrawtextShort, EscapesAndCutsToFortyCharacters) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::string forty(40, 'a');
  const Case cases[] = {
      {"a\\b:c", "a/b\\:c"},  // backslashes become slashes before colons are escaped
      {forty, forty},
      {forty + "b", forty},
      // Cut first, then escape: a heading ending in ':' at the cut keeps a whole escape.
      {std::string(39, 'a') + ":", std::string(39, 'a') + "\\:"},
      {std::string(40, 'a') + ":", forty},
      // The apostrophe closes the quote, stands escaped for graph and option list, reopens.
      {"it's", "it'\\\\\\''s"},
      // '%' keeps one backslash for drawtext's own expansion after the option list.
      {"50%{x}", "50\\\\\\%{x}"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_drawtext_short(c.text), c.expected) << c.text;
  // Forty characters, not bytes.
  std::string cjk;
  for (int i = 0; i < 45; ++i) cjk += "\xE6\xBC\xA2";
  std::string cjk40;
  for (int i = 0; i < 40; ++i) cjk40 += "\xE6\xBC\xA2";
  EXPECT_EQ(escape_drawtext_short(cjk), cjk40);
}

// A character of several code points that the 40th does not end is cut off whole: never a bare
// digit of a keycap, a letter without its accent or half a flag. It stays when it ends there.
TEST(EscapeDrawtextShort, CutsOnlyBetweenWholeCharacters) {
  for (const auto& joined : test::joined_characters()) {
    const std::size_t length = char_count(joined);
    for (std::size_t before = 40 - length; before < 40; ++before) {
      const std::string kept(before, 'a');
      const std::string expected = before + length == 40 ? kept + joined : kept;
      EXPECT_EQ(escape_drawtext_short(kept + joined + "tail:"), expected)
          << joined << " after " << before << " characters";
    }
  }
  // Escaped after the cut, as ever: a colon before the cut character keeps its backslash.
  EXPECT_EQ(escape_drawtext_short(std::string(38, 'a') + ":e\u0301"), std::string(38, 'a') + "\\:");
}

// The heading drawn on a placeholder frame, in a -vf graph with drawtext's default expansion, is
// exactly its (cut) text with '\\' turned into '/': compared frame by frame with drawtext reading
// the intended text from a file with expansion off.
TEST(EscapeDrawtextShort, DrawnLiterallyInAFilterGraph) {
  const std::vector<std::string> headings = {
      "It's 50% off: today only", "%{eif:7*6:d}", "a\\b 'quoted' \"x\" [y];z,w",
      "%{localtime} 100%", std::string(39, 'h') + ":", "'", "::''%%"};
  test::ScratchDir dir;
  std::string ours = "drawbox=c=gray:t=fill", oracle = ours;
  for (std::size_t i = 0; i < headings.size(); ++i) {
    std::string visible = headings[i].substr(0, 40);
    for (char& c : visible)
      if (c == '\\') c = '/';
    auto file = dir.path / ("heading_" + std::to_string(i) + ".txt");
    std::ofstream(file, std::ios::binary) << visible;
    std::string rest = ":fontfile=" + std::string(kDejaVu) +
                       ":fontcolor=white:fontsize=28:x=10:y=40:enable=eq(n\\," +
                       std::to_string(i) + ")";
    ours += ",drawtext=text='" + escape_drawtext_short(headings[i]) + "'" + rest;
    oracle += ",drawtext=textfile='" + file.string() + "':expansion=none" + rest;
  }
  auto render = [&](const std::string& graph) {
    return test::frame_sums({"-f", "lavfi", "-i",
                             "color=c=black:s=720x120:r=1:d=" + std::to_string(headings.size()),
                             "-vf", graph});
  };
  auto drawn = render(ours);
  auto intended = render(oracle);
  ASSERT_EQ(drawn.size(), headings.size());
  EXPECT_EQ(drawn, intended);
}

}  // namespace
}  // namespace lf
