// Texts too long for the frame: wrapped to the measured width, sized down, and cut.
#include "commands/capture/text_fit.h"

#include "platform/text_units.h"

#include <gtest/gtest.h>

#include <algorithm>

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


}  // namespace
}  // namespace lf
