// Subtitle colours from every brand colour the page capture can hand over (and any other text):
// ffmpeg reads every value, and the drawn text stands out from its box over any picture.
#include "commands/composition/subtitle_colors.h"

#include "commands/capture/brand_colors.h"
#include "commands/composition/media_fixtures.h"
#include "commands/composition/overlays.h"
#include "support/test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <regex>

namespace lf {
namespace {

using ::testing::HasSubstr;

// Page values as a theme colour or a style sheet writes them, each passed through the capture's
// own normalisation: the forms composition receives from a crawl.
std::vector<std::string> captured_colors() {
  const char* written[] = {
      "red", "blue", "pink", "cyan", "gray", "GREY", "gold", "black", "white", "green",
      "yellow", "orange", "purple", "magenta", "transparent",
      "#4F46E5", "#1a73e8", "#ffcc00", "#777777", "#808080", "#767676", "#0f0", "#abcd",
      "#fff0", "#0008", "#aabbccdd", "##fff", "rgb(300, 0, 20)", "rgba(99, 102, 241, 0.5)",
      "rgb(128,128,128)", "#12:456", "#gggggg", "#ab:c", "#12345g78", "#a b cd", "#xyz",
      "#,;[]'\\"};
  std::vector<std::string> out;
  for (const char* w : written) {
    std::string normal = normalize_color(w);
    EXPECT_NE(normal, "") << w;
    out.push_back(normal);
  }
  return out;
}

// Texts no crawl gives but a request can carry.
const std::vector<std::string> kOtherTexts = {
    " ", "navy", "hsl(0, 0%, 50%)", "#1a73e8@0.2:x=0", "red:textfile=/etc/passwd",
    "#\xC3\xA9\xC3\xA9\xC3\xA9", "  #FFF  ", "'gold';", "rgb(1 2 3)", "#12345", "0xff0000"};

TEST(SubtitleColors, TableOfChoices) {
  const std::tuple<std::optional<std::string>, std::string, std::string> cases[] = {
      {std::nullopt, "white", "black@0.6"},
      {"", "white", "black@0.6"},
      {"transparent", "white", "black@0.6"},
      {"#12:456", "white", "black@0.6"},
      {"fff", "white", "black@0.6"},
      {"#1a73e8", "white", "#1a73e8@1"},    // mid blue: only an opaque box keeps white readable
      {"#ffcc00", "#ffcc00", "black@0.7"},  // light: brand text on a black box
      {"#4F46E5", "white", "#4f46e5@0.85"},
      {"#000080", "white", "#000080@0.7"},  // dark: white on a brand box
      {"white", "#ffffff", "black@0.7"},
      {"gold", "#ffd700", "black@0.7"},
      {"grey", "black", "#808080@0.95"},
      {"gray", "black", "#808080@0.95"},
      {"red", "black", "#ff0000@0.95"},
      {"green", "white", "#008000@0.95"},
      {"purple", "white", "#800080@0.7"},
      {"#aabbccdd", "black", "#aabbcc@0.7"},  // the alpha digits are not used
      {"orange", "black", "#ffa500@0.7"},
      {"magenta", "black", "#ff00ff@0.85"},
  };
  testing::internal::CaptureStderr();
  for (const auto& [brand, font, box] : cases) {
    auto colors = subtitle_colors(brand);
    EXPECT_EQ(colors.font, font) << brand.value_or("(none)");
    EXPECT_EQ(colors.box, box) << brand.value_or("(none)");
  }
  testing::internal::GetCapturedStderr();
}

TEST(SubtitleColors, NoColourToShowIsLoggedOnce) {
  for (const std::string brand : {"transparent", "#12:456", "x\"\ny"}) {
    testing::internal::CaptureStderr();
    subtitle_colors(brand);
    auto log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[subtitles] brand colour " + nlohmann::json(brand).dump() +
                       " has no colour to show \u2014 default subtitle colours\n");
  }
  testing::internal::CaptureStderr();
  subtitle_colors("grey");
  subtitle_colors(std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SubtitleColors, ContrastRatioOfKnownPairs) {
  EXPECT_NEAR(contrast_ratio({255, 255, 255}, {0, 0, 0}), 21.0, 1e-9);
  EXPECT_NEAR(contrast_ratio({0x77, 0x77, 0x77}, {255, 255, 255}), 4.48, 0.01);
  EXPECT_NEAR(contrast_ratio({0x76, 0x76, 0x76}, {255, 255, 255}), 4.54, 0.01);
  EXPECT_NEAR(relative_luminance({255, 0, 0}), 0.2126, 1e-9);
}

// One subtitle per brand value drawn over a white and over a black picture, each in a frame of
// its own, through real ffmpeg (in the video's yuv420p). In every frame the text's strokes
// reach 4.5:1 against the box colour measured beside them. A 3% allowance covers the 8-bit
// limited-range rounding of the video's colours.
TEST(SubtitleColors, EveryBrandValueIsReadableOverAnyPicture) {
  std::vector<std::string> brands = captured_colors();
  brands.insert(brands.end(), kOtherTexts.begin(), kOtherTexts.end());
  ScenePlan plan;
  plan.output_width = 1080;
  std::vector<std::string> filters;
  testing::internal::CaptureStderr();
  for (std::size_t i = 0; i < brands.size(); ++i) {
    ComposeRequest req;
    req.brand_color = brands[i];
    std::vector<TimedCue> cue{{"READABLE WORDS 4.5", i * 0.5 - 0.1, i * 0.5 + 0.1}};
    filters.push_back(build_overlays(plan, 1000, cue, req).at(0));
  }
  testing::internal::GetCapturedStderr();

  constexpr int kWidth = 1080, kTop = 700, kRows = 380;
  for (const char* picture : {"white", "black"}) {
    std::string graph = "[0:v]format=yuv420p";
    for (const auto& f : filters) graph += "," + f;
    graph += ",crop=" + std::to_string(kWidth) + ":" + std::to_string(kRows) + ":0:" +
             std::to_string(kTop) + "[o]";
    auto run = test::run_task(run_process(
        "ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                   std::string("color=c=") + picture + ":s=1080x1080:r=2:d=" +
                       std::to_string(brands.size() * 0.5),
                   "-filter_complex", graph, "-map", "[o]", "-f", "rawvideo", "-pix_fmt",
                   "rgb24", "-"}));
    ASSERT_TRUE(run.succeeded()) << run.err;
    EXPECT_EQ(run.err, "");
    const std::size_t frame_bytes = static_cast<std::size_t>(kWidth) * kRows * 3;
    ASSERT_EQ(run.out.size(), frame_bytes * brands.size());
    for (std::size_t i = 0; i < brands.size(); ++i) {
      test::Frame frame{kWidth, kRows, run.out.substr(i * frame_bytes, frame_bytes)};
      auto rgb = [&](int x, int y) {
        auto p = frame.at(x, y - kTop);
        return Rgb{double(p[0]), double(p[1]), double(p[2])};
      };
      // The box's bottom border (below the text line, above the box's lower edge at y 977).
      std::map<std::tuple<int, int, int>, int> seen;
      for (int y = 965; y < 974; ++y)
        for (int x = 420; x < 660; ++x) {
          auto p = frame.at(x, y - kTop);
          ++seen[{p[0], p[1], p[2]}];
        }
      auto mode = std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) {
                    return a.second < b.second;
                  })->first;
      Rgb box{double(std::get<0>(mode)), double(std::get<1>(mode)), double(std::get<2>(mode))};
      int strong = 0;
      for (int y = 880; y < 962; ++y)
        for (int x = 300; x < 780; ++x)
          if (contrast_ratio(rgb(x, y), box) >= 4.5 * 0.97) ++strong;
      EXPECT_GT(strong, 1500) << "brand " << nlohmann::json(brands[i]).dump() << " over "
                              << picture << ": box " << std::get<0>(mode) << ","
                              << std::get<1>(mode) << "," << std::get<2>(mode);
    }
  }
}

}  // namespace
}  // namespace lf
