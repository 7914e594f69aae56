// Overlay texts stay inside the frame and are drawn with fonts that have their glyphs: checked on
// frames that ffmpeg's drawtext draws from the filters the composition builds.
#include "commands/composition/font_face.h"
#include "commands/composition/glyph_coverage.h"
#include "commands/composition/media_fixtures.h"
#include "commands/composition/overlays.h"
#include "commands/composition/scene_plan.h"
#include "commands/composition/text_fit.h"
#include "commands/composition/text_units.h"
#include "support/test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace lf {
namespace {

namespace fs = std::filesystem;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

struct Size {
  const char* aspect;
  int width, height;
};
constexpr Size kSizes[] = {{"16:9", 1920, 1080}, {"1:1", 1080, 1080}, {"4:5", 1080, 1350},
                           {"9:16", 1080, 1920}};

// The longest and hardest texts a page gives the video.
struct HardText {
  const char* name;
  std::string text;
};
std::vector<HardText> hard_texts() {
  std::string long_title;
  for (int i = 0; i < 12; ++i)
    long_title += "Everything you need to run a modern online store, in one place. ";
  return {
      {"48-character site name",
       site_label("https://www.extraordinarily-long-brand-names-for-stores.example/shop")},
      {"65-column capital subtitle",
       "WWW MMMMM WHOLESALE MEMBERSHIP WAREHOUSE MOVEMENT NOW WORLDWIDE W"},
      {"58-character capital subtitle", "FREE SHIPPING ON EVERY ORDER OVER FIFTY DOLLARS THIS MONTH"},
      {"one long capital word", std::string(70, 'W')},
      {"CJK with its punctuation",
       "【期間限定】全品送料無料！詳しくはこちら：「新しい体験」をお届けします。今すぐお試しください。"},
      {"Japanese fallback price", "$9.99 · ★ 4.8。"},
      {"right-to-left", "مرحبا بكم في متجرنا الجديد للأزياء والإكسسوارات — ברוכים הבאים לחנות"},
      {"emoji", "🚀 Launch day 🔥 everything is 50% off ✨👍🏽 today only"},
      {"long title", long_title},
  };
}

// The overlays of a plan whose title, site text and one subtitle are all `text`, in drawing
// order: title, caption, subtitle, outro.
std::vector<std::string> overlays_for(const std::string& text, const Size& size) {
  ScenePlan plan;
  plan.output_width = size.width;
  plan.output_height = size.height;
  plan.title = text;
  plan.intro_seconds = 2;
  plan.site_text = text;
  plan.outro_seconds = 2.5;
  return build_overlays(plan, 5, {{text, 0, 1}}, ComposeRequest{});
}

// Pixels of the frame that differ from the background within `strip` pixels of an edge.
int pixels_at_edges(const test::Frame& f, const test::Frame& background, int strip) {
  int count = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      bool edge = x < strip || x >= f.width - strip || y < strip || y >= f.height - strip;
      if (edge && *f.at(x, y) != *background.at(x, y)) ++count;
    }
  return count;
}

int pixels_drawn(const test::Frame& f, const test::Frame& background) {
  int count = 0;
  for (std::size_t i = 0; i < f.rgb.size(); ++i) count += f.rgb[i] != background.rgb[i];
  return count;
}

// With LUMAFRAME_TEST_FRAMES set to a folder, the frames are also written there as PNG files.
void keep_frames(const std::vector<std::string>& filters, const Size& size) {
  const char* folder = std::getenv("LUMAFRAME_TEST_FRAMES");
  if (!folder) return;
  std::string graph = "[0:v]format=rgb24";
  for (std::size_t i = 0; i < filters.size(); ++i)
    graph += "," + test::only_in_frame(filters[i], i);
  graph += "[o]";
  std::string name = size.aspect;
  std::replace(name.begin(), name.end(), ':', 'x');
  test::ffmpeg_make({"-f", "lavfi", "-i",
                     "color=c=gray:s=" + std::to_string(size.width) + "x" +
                         std::to_string(size.height) + ":r=2:d=" +
                         std::to_string(static_cast<double>(filters.size()) / 2),
                     "-filter_complex", graph, "-map", "[o]",
                     (fs::path(folder) / (name + "_%02d.png")).string()});
}

TEST(TextFit, HardestTextsStayInsideEveryFrameSize) {
  const auto texts = hard_texts();
  ASSERT_EQ(char_count(texts[0].text), 48u) << texts[0].text;
  ASSERT_EQ(char_count(texts[1].text), 65u);
  ASSERT_EQ(char_count(texts[2].text), 58u);
  const char* kinds[] = {"title", "caption", "subtitle", "outro"};
  for (const auto& size : kSizes) {
    std::vector<std::string> filters;
    for (const auto& hard : texts) {
      auto built = overlays_for(hard.text, size);
      ASSERT_EQ(built.size(), 4u) << hard.name;
      filters.insert(filters.end(), built.begin(), built.end());
    }
    keep_frames(filters, size);
    auto frames = test::render_each(filters, size.width, size.height);
    ASSERT_EQ(frames.size(), filters.size() + 1);
    const test::Frame& background = frames.back();
    // Every box keeps a margin of 1% of the shorter side (10 px) to the frame edge.
    for (std::size_t i = 0; i < filters.size(); ++i) {
      std::string what = std::string(size.aspect) + " " + kinds[i % 4] + ": " + texts[i / 4].name;
      EXPECT_EQ(pixels_at_edges(frames[i], background, 8), 0) << what << "\n" << filters[i];
      EXPECT_GT(pixels_drawn(frames[i], background), 0) << what;
    }
  }
}

TEST(TextFit, TextThatFitsKeepsItsSpecifiedLayout) {
  // Lower-case subtitles at the full 65 columns of a wide video, and a short title and site.
  std::string words;
  for (int i = 0; i < 10; ++i) words += "abcdefgh ";
  ScenePlan plan;
  plan.output_width = 1920;
  plan.output_height = 1080;
  plan.title = "Big, bold: title";
  plan.intro_seconds = 2;
  plan.site_text = "shop.example.com";
  plan.outro_seconds = 2.5;
  auto filters = build_overlays(plan, 5, {{words, 0, 1}}, ComposeRequest{});
  ASSERT_EQ(filters.size(), 4u);
  EXPECT_THAT(filters[0], testing::HasSubstr("text='Big\\, bold\\: title'"));
  EXPECT_THAT(filters[0], testing::HasSubstr(":fontsize=88:line_spacing=18:"));
  EXPECT_THAT(filters[1], testing::HasSubstr("text='shop.example.com'"));
  EXPECT_THAT(filters[1], testing::HasSubstr(":fontsize=64:"));
  EXPECT_THAT(filters[2], testing::HasSubstr(
      "text='abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh\nabcdefgh"));
  EXPECT_THAT(filters[2], testing::HasSubstr(":fontsize=54:line_spacing=12:"));
  EXPECT_THAT(filters[3], testing::HasSubstr(":fontsize=72:"));
}

TEST(TextFit, TooLongForTheFrameIsWrappedThenSizedDownThenCut) {
  FontBook fonts;
  FontFace* dejavu = fonts.face(kDejaVu);
  ASSERT_NE(dejavu, nullptr);
  const OverlayStyle caption = overlay_style(OverlayKind::caption, 1080);
  const OverlayStyle title = overlay_style(OverlayKind::title, 1080);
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
    auto fitted = fit_text(*dejavu, code_points(c.text), c.style, 1080, 1080);
    EXPECT_GE(std::count(fitted.text.begin(), fitted.text.end(), '\n'), 1) << fitted.text;
    if (!c.first_line.empty())
      EXPECT_EQ(fitted.text.substr(0, fitted.text.find('\n')), c.first_line);
    EXPECT_EQ(fitted.font_size < c.style.font_size, c.smaller) << fitted.font_size;
    if (c.cut) EXPECT_EQ(fitted.font_size, 36);
    EXPECT_EQ(fitted.text.ends_with("\u2026"), c.cut) << fitted.text;
    // Box and margin inside the frame: 10 px margin, the box border on each side.
    auto block = dejavu->measure(code_points(fitted.text), fitted.font_size, fitted.line_spacing);
    EXPECT_LE(block.width + 2 * (c.style.box_border + 10), 1080) << fitted.text;
    EXPECT_LE(block.height + 2 * (c.style.box_border + 10), c.style.height_share * 1080)
        << fitted.text;
  }
}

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
  std::vector<std::string> filters;
  std::vector<TextBlock> measured;
  for (const auto& c : cases) {
    FontFace* face = fonts.face(c.font);
    ASSERT_NE(face, nullptr);
    measured.push_back(face->measure(code_points(c.text), c.size, c.spacing));
    filters.push_back("drawtext=text='" + escape_filter_commas(escape_drawtext(c.text)) +
                      "':expansion=none:fontfile='" + c.font + "':fontcolor=white@0:fontsize=" +
                      std::to_string(c.size) + ":line_spacing=" + std::to_string(c.spacing) +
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

// Which font draws a text, and what is left out; then, on frames: every kept character looks
// unlike the font's empty box, and every left-out one is that box.
TEST(GlyphCoverage, EachTextGetsTheFontWithItsGlyphs) {
  struct Case {
    std::string text;
    std::string font;
    std::string kept;
  };
  const Case cases[] = {
      {"$9.99 · ★ 4.8。", kNotoCjk, "$9.99 · ★ 4.8。"},
      {"Ｆｕｌｌ－ｗｉｄｔｈ　ＡＢＣ！", kNotoCjk, "Ｆｕｌｌ－ｗｉｄｔｈ　ＡＢＣ！"},
      {"価格：１，２８０円（税込）、送料無料。", kNotoCjk, "価格：１，２８０円（税込）、送料無料。"},
      {"「Hello」", kNotoCjk, "「Hello」"},
      {"Plain English words", kDejaVu, "Plain English words"},
      {"emoji 🚀🔥 rocket", kDejaVu, "emoji rocket"},
      {"🚀 Launch day 🔥 50% off ✨", kDejaVu, "Launch day 50% off"},
      {"مرحبا עברית", kDejaVu, "مرحبا עברית"},
      // Mixed scripts: the font with the most of the characters; the rest is left out.
      {"中文 مرحبا بكم", kDejaVu, "مرحبا بكم"},
      {"🚀🔥", kDejaVu, ""},
  };
  FontBook fonts;
  std::vector<std::string> filters;
  struct Check {
    std::string what;
    bool expect_box;
  };
  std::vector<Check> checks;
  auto draw = [&](const std::string& font, char32_t c) {
    std::string one;
    append_utf8(one, c);
    filters.push_back("drawtext=text='" + escape_filter_commas(escape_drawtext(one)) +
                      "':expansion=none:fontfile='" + font +
                      "':fontcolor=white:fontsize=64:x=20:y=20:enable=1");
  };
  std::set<std::pair<std::string, char32_t>> seen;
  for (const auto& c : cases) {
    auto choice = choose_font(fonts, c.text);
    ASSERT_TRUE(choice) << c.text;
    EXPECT_EQ(choice->file, c.font) << c.text;
    std::string kept;
    for (char32_t k : choice->text) append_utf8(kept, k);
    EXPECT_EQ(kept, c.kept) << c.text;
    // U+10FFFF is in no font: it draws the empty box.
    if (seen.insert({c.font, 0x10FFFF}).second) {
      draw(c.font, 0x10FFFF);
      checks.push_back({c.font + " box", true});
    }
    for (char32_t k : code_points(c.text)) {
      if (k == U' ' || !seen.insert({c.font, k}).second) continue;
      draw(c.font, k);
      bool dropped = code_points(c.kept).find(k) == std::u32string::npos;
      checks.push_back({c.text + " / U+" + std::to_string(static_cast<unsigned>(k)), dropped});
    }
  }
  auto frames = test::render_each(filters, 120, 120, "black");
  ASSERT_EQ(frames.size(), filters.size() + 1);
  std::map<std::string, const test::Frame*> box;
  for (std::size_t i = 0; i < checks.size(); ++i)
    if (checks[i].what.ends_with(" box")) box[checks[i].what] = &frames[i];
  for (std::size_t i = 0; i < checks.size(); ++i) {
    if (checks[i].what.ends_with(" box")) continue;
    const std::string font = filters[i].substr(filters[i].find("fontfile='") + 10);
    const test::Frame* empty = box[font.substr(0, font.find('\'')) + " box"];
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(frames[i].rgb == empty->rgb, checks[i].expect_box) << checks[i].what;
  }
}

}  // namespace
}  // namespace lf
