// Overlay texts stay inside the frame and are drawn with fonts that have their glyphs: checked on
// frames that ffmpeg's drawtext draws from the filters the composition builds.
#include "commands/capture/cluster_texts.h"
#include "commands/composition/media_fixtures.h"
#include "commands/composition/overlays.h"
#include "commands/composition/scene_plan.h"
#include "platform/text_units.h"
#include "support/test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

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
      {"scripts no one font has", "日本語のセール と العربية الجديدة mixed 「引用」 עברית 한국어 제목"},
      {"long title", long_title},
  };
}

// The filters of one overlay (one, or a box and runs), each shown only in frame `frame`.
std::string in_frame(const std::vector<std::string>& filters, std::size_t frame) {
  std::string out;
  for (const auto& f : filters) out += (out.empty() ? "" : ",") + test::only_in_frame(f, frame);
  return out;
}

// The overlays of a plan whose title, site text and one subtitle are all `text`, in drawing
// order (title, caption, subtitle, outro), each as its filters: those of one overlay share its
// time window.
std::vector<std::vector<std::string>> overlays_for(const std::string& text, const Size& size) {
  ScenePlan plan;
  plan.output_width = size.width;
  plan.output_height = size.height;
  plan.title = text;
  plan.intro_seconds = 2;
  plan.site_text = text;
  plan.outro_seconds = 2.5;
  std::vector<std::vector<std::string>> overlays;
  std::string window;
  for (auto& filter : build_overlays(plan, 5, {{text, 0, 1}}, ComposeRequest{})) {
    const std::string own = filter.substr(filter.rfind(":enable="));
    if (overlays.empty() || own != window) overlays.emplace_back();
    window = own;
    overlays.back().push_back(std::move(filter));
  }
  return overlays;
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
    std::vector<std::string> filters;  // one overlay each
    for (const auto& hard : texts) {
      auto built = overlays_for(hard.text, size);
      ASSERT_EQ(built.size(), 4u) << hard.name;
      for (const auto& overlay : built) filters.push_back(in_frame(overlay, filters.size()));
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

// Where `word` (a frame of it drawn alone, its box's top left at 100,100) appears in `frame`: the
// left edge of its ink, or -1. Box colours may differ by a step between two ways of drawing a
// box, so a pixel matches within 2.
int find_drawn(const test::Frame& frame, const test::Frame& word) {
  const unsigned char box = *word.at(100, 100);
  struct Ink {
    int x, y;
    unsigned char v;
  };
  // The word's box: the pixels of the box colour.
  int x0 = word.width, y0 = word.height, x1 = -1, y1 = -1;
  for (int y = 0; y < word.height; ++y)
    for (int x = 0; x < word.width; ++x)
      if (std::abs(*word.at(x, y) - box) <= 2)
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  std::vector<Ink> ink;
  int left = word.width;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (std::abs(*word.at(x, y) - box) > 2) {
        ink.push_back({x, y, *word.at(x, y)});
        left = std::min(left, x);
      }
  if (ink.empty()) return -1;
  for (int dy = -ink[0].y; dy + ink[0].y < frame.height; ++dy)
    for (int dx = -left; dx + left < frame.width; ++dx) {
      bool all = true;
      for (const Ink& p : ink) {
        const int x = p.x + dx, y = p.y + dy;
        if (x < 0 || y < 0 || x >= frame.width || y >= frame.height ||
            std::abs(*frame.at(x, y) - p.v) > 2) {
          all = false;
          break;
        }
      }
      if (all) return left + dx;
    }
  return -1;
}

int font_size_of(const std::string& filter) {
  auto at = filter.find(":fontsize=");
  return at == std::string::npos ? 0 : std::atoi(filter.c_str() + at + 10);
}

// A subtitle mixing scripts that no one font covers: every word is drawn, in a font that has its
// glyphs, and the words stand in reading order (left to right as the bidirectional algorithm
// orders the line, as drawtext would).
TEST(TextFit, MixedScriptsDrawEveryWordInAFontThatHasIt) {
  struct Word {
    std::string text, font;
  };
  struct Case {
    std::string subtitle;
    std::vector<Word> left_to_right;
  };
  const Case cases[] = {
      {"日本語 と العربية mixed",
       {{"日本語", kNotoCjk}, {"と", kNotoCjk}, {"العربية", kDejaVu}, {"mixed", kDejaVu}}},
      // A right-to-left line whose brackets only the CJK font has: the runs keep the line's order.
      {"مرحبا 「بكم」", {{"بكم", kDejaVu}, {"مرحبا", kDejaVu}}},
      {"한국어 עברית שלום", {{"한국어", kNotoCjk}, {"שלום", kDejaVu}, {"עברית", kDejaVu}}},
  };
  for (const auto& c : cases) {
    ScenePlan plan;
    plan.output_width = 1080;
    plan.output_height = 1920;
    auto filters = build_overlays(plan, 5, {{c.subtitle, 0, 1}}, ComposeRequest{});
    ASSERT_FALSE(filters.empty()) << c.subtitle;
    const std::string overlay = in_frame(filters, 0);
    const int size = font_size_of(filters.back());
    ASSERT_GT(size, 0) << overlay;
    std::vector<std::string> words;
    for (const auto& w : c.left_to_right)
      words.push_back("drawtext=text='" + w.text + "':expansion=none:fontfile='" + w.font +
                      "':fontcolor=white:fontsize=" + std::to_string(size) +
                      ":box=1:boxcolor=black@0.6:boxborderw=16:x=100:y=100:enable=1");
    auto drawn = test::render_each({overlay}, 1080, 1920);
    auto alone = test::render_each(words, 1080, 400);
    ASSERT_EQ(drawn.size(), 2u);
    ASSERT_EQ(alone.size(), words.size() + 1);
    int previous = -1;
    for (std::size_t i = 0; i < words.size(); ++i) {
      const int x = find_drawn(drawn[0], alone[i]);
      EXPECT_GE(x, 0) << c.left_to_right[i].text << " not drawn in " << c.subtitle << "\n"
                      << overlay;
      if (x < 0) continue;
      EXPECT_GT(x, previous) << c.left_to_right[i].text << " out of order in " << c.subtitle;
      previous = x;
    }
  }
}

// What no installed font draws is left out, and the log says so.
TEST(TextFit, LeftOutCharactersAreLogged) {
  ScenePlan plan;
  plan.output_width = 1080;
  plan.output_height = 1920;
  plan.title = "Launch 🚀";
  plan.intro_seconds = 2;
  testing::internal::CaptureStderr();
  build_overlays(plan, 5, {{"all 50% off ✨🔥 today", 0, 1}, {"nothing left out", 1, 2}},
                 ComposeRequest{});
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, testing::HasSubstr("[compose] no installed font draws U+1F680: left out of "
                                      "the title\n"));
  EXPECT_THAT(log, testing::HasSubstr("[subtitles] no installed font draws U+2728 U+1F525: left "
                                      "out of subtitle 1\n"));
  EXPECT_EQ(log.find("subtitle 2"), std::string::npos) << log;
}

// A character no font draws is left out of an overlay with the whole character it belongs to,
// and the blank beside it with it; the log names every code point left out.
TEST(TextFit, LeftOutCharacterGoesWithItsWholeCluster) {
  ScenePlan plan;
  plan.output_width = 1080;
  plan.output_height = 1920;
  const auto cases = test::cluster_texts();
  std::vector<TimedCue> cues;
  for (std::size_t i = 0; i < cases.size(); ++i)
    cues.push_back({cases[i].text, static_cast<double>(i), static_cast<double>(i + 1)});
  testing::internal::CaptureStderr();
  const auto filters =
      build_overlays(plan, static_cast<double>(cases.size()), cues, ComposeRequest{});
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(filters.size(), cases.size()) << log;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_THAT(filters[i], testing::HasSubstr("text='" + escape_drawtext(c.drawn) + "':"))
        << c.text;
    const std::string line = ": left out of subtitle " + std::to_string(i + 1) + "\n";
    if (c.left_out.empty())
      EXPECT_EQ(log.find(line), std::string::npos) << c.text << "\n" << log;
    else
      EXPECT_THAT(log, testing::HasSubstr("[subtitles] no installed font draws " + c.left_out +
                                          line))
          << c.text;
  }
}

}  // namespace
}  // namespace lf
