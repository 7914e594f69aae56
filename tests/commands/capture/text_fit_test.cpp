// Texts too long for the frame: wrapped to the measured width, sized down, and cut.
#include "commands/capture/text_fit.h"

#include "cluster_texts.h"
#include "platform/text_units.h"
#include "platform/unicode_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace lf {
namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(TextFit, TooLongForTheFrameIsWrappedThenSizedDownThenCut) {
  FontBook book;
  FontFace* dejavu = book.face(kDejaVu);
  ASSERT_NE(dejavu, nullptr);
  const FontChoice fonts{{{kDejaVu, kDejaVu, dejavu}}, {}, {}};
  // The video's site caption and title in a 1080-wide frame.
  const OverlayStyle caption{64, 0, 18, std::nullopt, 0.2};
  const OverlayStyle title{88, 18, 24, 18, 1.0};
  struct Case {
    std::string text;
    const OverlayStyle& style;
    std::string first_line;  // empty: not checked
    bool smaller, cut;
  };
  std::string endless;
  for (int i = 0; i < 300; ++i) endless += "word ";
  const Case cases[] = {
      // A site name too wide for a 1080-wide frame breaks after a dash, at its own size.
      {"extraordinarily-long-brand-names-for-stores.example", caption,
       "extraordinarily-long-brand-", false, false},
      // Eight lines of a long name at 64 px overflow the caption's fifth of the frame height.
      {std::string(120, 'm'), caption, "", true, false},
      // Too long at any size: the smallest size (40%), the last line cut short.
      {endless, title, "", true, true},
      // A page title of 200,000 characters without a space: cut as quickly.
      {std::string(200000, 'W'), title, "", true, true},
  };
  for (const auto& c : cases) {
    auto fitted = fit_text(fonts, code_points(c.text), c.style, 1080, 1080);
    EXPECT_GE(std::count(fitted.text.begin(), fitted.text.end(), '\n'), 1) << fitted.text;
    if (!c.first_line.empty()) {
      EXPECT_EQ(fitted.text.substr(0, fitted.text.find('\n')), c.first_line);
    }
    EXPECT_EQ(fitted.font_size < c.style.font_size, c.smaller) << fitted.font_size;
    if (c.cut) {
      EXPECT_EQ(fitted.font_size, 36);
    }
    EXPECT_EQ(fitted.text.ends_with("\u2026"), c.cut) << fitted.text;
    // Box and margin inside the frame: 10 px margin, the box border on each side.
    const TextBlock& block = fitted.layout.block;
    const auto lines = code_points(fitted.text);
    EXPECT_EQ(block.width, dejavu->measure(lines, fitted.font_size, fitted.line_spacing).width);
    EXPECT_LE(block.width + 2 * (c.style.box_border + 10), 1080) << fitted.text;
    EXPECT_LE(block.height + 2 * (c.style.box_border + 10), c.style.height_share * 1080)
        << fitted.text;
  }
}

// The first line of `fitted` holding a piece of a character that is not a whole character of
// `text` (a closing "…" aside), or an empty text.
std::string line_splitting_a_character(std::string_view text, std::string_view fitted) {
  std::set<std::u32string_view> whole{U"\u2026", U"."};
  const std::u32string chars = code_points(text);
  for (auto c : grapheme_clusters(chars)) whole.insert(c);
  for (std::size_t start = 0; start <= fitted.size();) {
    std::size_t end = std::min(fitted.find('\n', start), fitted.size());
    const std::string_view line = fitted.substr(start, end - start);
    const std::u32string line_chars = code_points(line);
    for (auto c : grapheme_clusters(line_chars))
      if (!whole.contains(c)) return std::string(line);
    start = end + 1;
  }
  return {};
}

// Words longer than a line, of characters of several code points that the fonts draw: at every
// frame width, with and without a column limit, wrapped or cut with "…", every line begins and
// ends between whole characters.
TEST(TextFit, LinesBreakAndEndOnlyBetweenWholeCharacters) {
  const OverlayStyle styles[] = {{64, 0, 18, std::nullopt, 0.2},  // caption
                                 {88, 18, 24, 18, 1.0},          // title
                                 {54, 12, 16, 34, 0.45}};        // subtitle
  FontBook book;
  int drawn = 0;
  for (const auto& joined : test::joined_characters()) {
    std::string text = "Big ";
    for (int i = 0; i < 24; ++i) text += "b" + joined;
    text += " buy ";
    for (int i = 0; i < 16; ++i) text += joined;
    auto fonts = choose_font(book, text);
    ASSERT_TRUE(fonts);
    if (!fonts->left_out.empty()) continue;  // left out whole: nothing of it to wrap
    ++drawn;
    int cut = 0;
    for (const auto& style : styles)
      for (int width = 240; width <= 1080; width += 40)
        for (int height : {1920, 240}) {
          const FittedText fitted = fit_text(*fonts, fonts->text, style, width, height);
          cut += fitted.text.ends_with("\u2026");
          EXPECT_EQ(line_splitting_a_character(text, fitted.text), "")
              << joined << " at " << width << "x" << height << ", size " << style.font_size
              << ":\n" << fitted.text;
        }
    EXPECT_GT(cut, 0) << joined;  // the short frames leave no room for the whole text
  }
  EXPECT_GE(drawn, 6);
}

}  // namespace
}  // namespace lf
