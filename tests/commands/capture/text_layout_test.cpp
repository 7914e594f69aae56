// The block a text makes, as drawtext draws it: in one font, the box drawtext draws round it;
// in runs of several fonts, the one box drawn round them, with every glyph inside it.
#include "commands/capture/text_layout.h"

#include "commands/composition/media_fixtures.h"
#include "platform/text_units.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lf {
namespace {

struct Bounds {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  void add(int x, int y) {
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
};

// The pixels of `frame` unlike `background`.
Bounds drawn_bounds(const test::Frame& frame, unsigned char background) {
  Bounds b;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      if (*frame.at(x, y) != background) b.add(x, y);
  return b;
}

struct Case {
  std::string text;
  int size, spacing;
};

std::string shaping(const DrawnText& piece) {
  return piece.in_drawing_order ? ":text_shaping=0" : "";
}

// One font: the whole text is one drawtext, whose box (no border) is exactly the block measured
// for it; right-to-left text is measured in the joined, reordered form drawtext draws.
TEST(TextLayout, OneFontIsMeasuredAsDrawtextDrawsIt) {
  const Case cases[] = {
      {"مرحبا بكم في متجرنا الجديد", 54, 0},
      {"لا إله إلا الله — ﻻ", 72, 0},
      {"العربية mixed עברית\nسطر ثان", 64, 12},
      {"Hello, World", 54, 0},
  };
  FontBook book;
  std::vector<std::string> filters;
  std::vector<TextBlock> measured;
  for (const auto& c : cases) {
    auto fonts = choose_font(book, c.text);
    ASSERT_TRUE(fonts) << c.text;
    ASSERT_EQ(fonts->fonts.size(), 1u) << c.text;
    const auto layout = lay_out_text(*fonts, fonts->text, c.size, c.spacing);
    ASSERT_FALSE(layout.in_runs);
    ASSERT_EQ(layout.pieces.size(), 1u);
    measured.push_back(measure_text(*fonts, fonts->text, c.size, c.spacing));
    EXPECT_EQ(measured.back().width, layout.block.width);
    // drawtext given the text itself, shaping it as it does by default.
    filters.push_back("drawtext=text='" + c.text + "':expansion=none:fontfile='" +
                      fonts->fonts[0].filter_path + "':fontcolor=white@0:fontsize=" +
                      std::to_string(c.size) + ":line_spacing=" + std::to_string(c.spacing) +
                      ":box=1:boxcolor=white:boxborderw=0:x=20:y=20:enable=1");
  }
  auto frames = test::render_each(filters, 1400, 400, "black");
  ASSERT_EQ(frames.size(), filters.size() + 1);
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const Bounds b = drawn_bounds(frames[i], 0);
    EXPECT_EQ(b.right - b.left + 1, measured[i].width) << cases[i].text;
    EXPECT_EQ(b.bottom - b.top + 1, measured[i].height) << cases[i].text;
  }
}

// Several fonts: one drawtext per run and one for the box. The box covers exactly the block and
// its border (the width made even), and no glyph of any run reaches past it.
TEST(TextLayout, RunsStayInsideTheOneBoxDrawnRoundThem) {
  const Case cases[] = {
      {"日本語 と العربية mixed", 54, 0},
      {"مرحبا 「بكم」 gypsy\n한국어 עברית שלום", 64, 12},
      {"价格：¥99 — שלום", 88, 18},
      {"\u0627\u0644\u0639\u0631\u0628\u064a\u0629 \u3002\u3002 j", 40, 0},
  };
  const int border = 16, left = 60, top = 60;
  FontBook book;
  std::vector<std::string> each;  // all filters of a case, shown in that case's frame
  std::vector<TextBlock> blocks;
  for (const auto& c : cases) {
    auto fonts = choose_font(book, c.text);
    ASSERT_TRUE(fonts) << c.text;
    ASSERT_TRUE(fonts->left_out.empty()) << c.text;
    const auto layout = lay_out_text(*fonts, fonts->text, c.size, c.spacing);
    ASSERT_TRUE(layout.in_runs) << c.text;
    ASSERT_GE(layout.pieces.size(), 2u) << c.text;
    EXPECT_EQ(measure_text(*fonts, fonts->text, c.size, c.spacing).height, layout.block.height);
    blocks.push_back(layout.block);
    const std::size_t frame = each.size();
    auto at = [&](int x, int y) {
      return test::only_in_frame(":x=" + std::to_string(left + x) +
                                     ":y=" + std::to_string(top + y) + ":enable=1",
                                 frame);
    };
    const BoxPiece box = box_piece(*fonts, c.size, layout.block, border);
    std::string filters = "drawtext=text='\f':expansion=none:fontfile='" + box.font +
                          "':fontsize=" + std::to_string(c.size) +
                          ":line_spacing=" + std::to_string(box.line_spacing) +
                          ":box=1:boxcolor=white:boxborderw=" + std::to_string(box.border) +
                          at(box.x, box.y);
    for (const auto& piece : layout.pieces)
      filters += ",drawtext=text='" + piece.text + "':expansion=none:fontfile='" + piece.font +
                 "'" + shaping(piece) + ":fontcolor=black:fontsize=" + std::to_string(c.size) +
                 at(piece.x, piece.y);
    each.push_back(filters);
  }
  auto frames = test::render_each(each, 1600, 500, "gray");
  ASSERT_EQ(frames.size(), each.size() + 1);
  const unsigned char gray = *frames.back().at(0, 0);
  for (std::size_t i = 0; i < each.size(); ++i) {
    const Bounds b = drawn_bounds(frames[i], gray);
    const int width = (blocks[i].width + 2 * border + 1) / 2 * 2;
    EXPECT_EQ(b.left, left - border) << cases[i].text;
    EXPECT_EQ(b.top, top - border) << cases[i].text;
    EXPECT_EQ(b.right + 1 - b.left, width) << cases[i].text;
    EXPECT_EQ(b.bottom + 1 - b.top, blocks[i].height + 2 * border) << cases[i].text;
  }
}

}  // namespace
}  // namespace lf
