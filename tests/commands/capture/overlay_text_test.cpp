#include "commands/capture/overlay_text.h"

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace lf
