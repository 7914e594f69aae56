// Texts shaped here as drawtext shapes them: drawtext drawing a text with its own shaping, and
// drawing what we shaped with its shaping off, gives the same frames.
#include "commands/capture/drawtext_shaping.h"

#include "commands/composition/media_fixtures.h"
#include "platform/text_units.h"

#include <gtest/gtest.h>

namespace lf {
namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

TEST(DrawtextShaping, DrawsWhatDrawtextsOwnShapingDraws) {
  const std::string texts[] = {
      "abc مرحبا بكم 123 (x) שלום",
      "لا إله إلا الله",  // lam-alef ligatures leave fillers that drawtext drops
      "العربية mixed עברית\nسطر ثان [قوس] 45%\nthird line",
      "\u202eabc right-to-left override",
      "٤٥ ١٢٣ Arabic digits",
      "فارسی گچپژ ۱۲۳",
      "zero\u200dwidth \ufeffno-break مرحبا",
      "𠮷 مرحبا",
      "tab\tمرحبا\tend",
  };
  test::ScratchDir dir;
  std::vector<std::string> theirs, ours;
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    const auto shaped = shape_like_drawtext(code_points(texts[i]));
    EXPECT_TRUE(shaping_may_change(code_points(texts[i]))) << texts[i];
    EXPECT_EQ(shaped.drawn.size(), shaped.source.size());
    const auto logical = dir.path / ("logical_" + std::to_string(i) + ".txt");
    const auto drawn = dir.path / ("drawn_" + std::to_string(i) + ".txt");
    test::write_text(logical, texts[i]);
    test::write_text(drawn, utf8(shaped.drawn));
    const std::string rest = ":expansion=none:fontfile='" + kDejaVu +
                             "':fontcolor=white:fontsize=40:line_spacing=6:x=10:y=10:enable=1";
    theirs.push_back(test::only_in_frame("drawtext=textfile='" + logical.string() + "'" + rest, i));
    ours.push_back(test::only_in_frame(
        "drawtext=textfile='" + drawn.string() + "':text_shaping=0" + rest, i));
  }
  auto render = [&](const std::vector<std::string>& filters) {
    std::string graph;
    for (const auto& f : filters) graph += (graph.empty() ? "" : ",") + f;
    return test::frame_sums({"-f", "lavfi", "-i",
                             "color=c=gray:s=1200x200:r=2:d=" +
                                 std::to_string(static_cast<double>(filters.size()) / 2),
                             "-vf", graph});
  };
  const auto drawn_by_drawtext = render(theirs);
  ASSERT_EQ(drawn_by_drawtext.size(), std::size(texts));
  EXPECT_EQ(render(ours), drawn_by_drawtext);
}

// Left-to-right texts are left as they are, so they are drawn as given without shaping them.
TEST(DrawtextShaping, LeftToRightTextsStayAsTheyAre) {
  const std::string texts[] = {"Hello, World (1) [2] 3.5%", "日本語のタイトル「引用」。\n한국어 …",
                               "Ünïcödé — “quotes”", ""};
  for (const auto& text : texts) {
    const auto chars = code_points(text);
    EXPECT_FALSE(shaping_may_change(chars)) << text;
    EXPECT_EQ(shape_like_drawtext(chars).drawn, chars) << text;
  }
}

}  // namespace
}  // namespace lf
