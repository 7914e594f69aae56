// Subtitle colours from every brand colour the page capture can hand over (and any other text):
// ffmpeg reads every value, and the drawn text stands out from its box over any picture.
#include "commands/composition/subtitle_colors.h"

#include "commands/capture/brand_colors.h"
#include "commands/composition/compose.h"
#include "commands/composition/media_fixtures.h"
#include "commands/composition/overlays.h"
#include "support/test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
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
      {"#1a73e8", "white", "#1662c5@1"},    // mid blue: even opaque, it is shaded toward black
      {"#ffcc00", "#ffcc00", "black@0.7"},  // light: brand text on a black box
      {"#4F46E5", "white", "#4f46e5@0.95"},
      {"#000080", "white", "#000080@0.7"},  // dark: white on a brand box
      {"white", "#ffffff", "black@0.7"},
      {"gold", "#ffd700", "black@0.7"},
      {"grey", "black", "#868686@1"},  // tinted toward white
      {"gray", "black", "#868686@1"},
      {"#777777", "black", "#858585@1"},
      {"red", "white", "#cc0000@1"},
      {"green", "white", "#007300@1"},
      {"purple", "white", "#800080@0.75"},
      {"#aabbccdd", "black", "#aabbcc@0.75"},  // the alpha digits are not used
      {"orange", "black", "#ffa500@0.75"},
      {"magenta", "black", "#ff00ff@0.95"},
      {"rgb(10,200,10)", "black", "#0ac80a@0.8"},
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

// A box pixel beside the subtitle's text and the text's core pixels near it (indices into a
// frame). Beside: 2 to 6 pixels from any pixel the glyphs touch, past the anti-aliased edge and
// the chroma sample it shares. Core: a pixel the glyphs cover fully, as they do its 8 neighbours.
struct BesideText {
  std::size_t box = 0;
  std::vector<std::size_t> core;
};

std::vector<BesideText> pixels_beside_text(const test::Frame& glyphs, const test::Frame& box) {
  const int w = glyphs.width, h = glyphs.height;
  auto covered = [&](int x, int y) { return *glyphs.at(x, y) > 0; };
  auto in_box = [&](int x, int y) { return *box.at(x, y) > 0 || covered(x, y); };
  auto core = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (*glyphs.at(x + dx, y + dy) != 255) return false;
    return true;
  };
  constexpr int kNear = 6, kReach = 8;
  std::vector<BesideText> out;
  for (int y = kReach + 1; y < h - kReach - 1; ++y)
    for (int x = kReach + 1; x < w - kReach - 1; ++x) {
      if (covered(x, y)) continue;
      int distance = kNear + 1;
      for (int dy = -kNear; dy <= kNear; ++dy)
        for (int dx = -kNear; dx <= kNear; ++dx)
          if (covered(x + dx, y + dy))
            distance = std::min(distance, std::max(std::abs(dx), std::abs(dy)));
      if (distance < 2 || distance > kNear) continue;
      bool inside = true;  // well inside the box, away from its own edge
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) inside = inside && in_box(x + dx, y + dy);
      if (!inside) continue;
      BesideText pixel{static_cast<std::size_t>(y * w + x), {}};
      for (int dy = -kReach; dy <= kReach; ++dy)
        for (int dx = -kReach; dx <= kReach; ++dx)
          if (core(x + dx, y + dy))
            pixel.core.push_back(static_cast<std::size_t>((y + dy) * w + x + dx));
      if (!pixel.core.empty()) out.push_back(std::move(pixel));
    }
  return out;
}

// The contrast of each box pixel beside the text against the text colour beside it (the median
// luminance of the core pixels near it), lowest first.
std::vector<double> contrasts_beside_text(const test::Frame& frame,
                                          const std::vector<BesideText>& pixels) {
  std::vector<double> luminance(static_cast<std::size_t>(frame.width) * frame.height);
  for (std::size_t i = 0; i < luminance.size(); ++i) {
    const unsigned char* p = frame.at(0, 0) + i * 3;
    luminance[i] = relative_luminance({double(p[0]), double(p[1]), double(p[2])});
  }
  std::vector<double> out;
  std::vector<double> text;
  for (const auto& pixel : pixels) {
    text.clear();
    for (std::size_t i : pixel.core) text.push_back(luminance[i]);
    std::nth_element(text.begin(), text.begin() + text.size() / 2, text.end());
    const double a = luminance[pixel.box], b = text[text.size() / 2];
    out.push_back((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every rgb24 frame of `args`' output, `width` x `height` each.
std::vector<test::Frame> raw_frames(std::vector<std::string> args, int width, int height) {
  args.insert(args.begin(), {"-v", "error"});
  args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  auto run = test::run_task(run_process("ffmpeg", std::move(args)));
  EXPECT_TRUE(run.succeeded()) << run.err;
  const std::size_t size = static_cast<std::size_t>(width) * height * 3;
  std::vector<test::Frame> frames;
  for (std::size_t at = 0; at + size <= run.out.size(); at += size)
    frames.push_back({width, height, run.out.substr(at, size)});
  return frames;
}

// What a viewer gets: one subtitle per brand value over white, over black and over a busy
// picture (ffmpeg's test card), encoded as the video is and decoded again. In the first frame
// of each subtitle, the hardest for the encoder, at least 99.5 % of the box pixels beside the
// text reach 4.5:1 against the text colour beside them (see BesideText).
TEST(SubtitleColors, EncodedVideoKeepsTheMinimumContrast) {
  std::vector<std::string> brands = captured_colors();
  brands.insert(brands.end(), kOtherTexts.begin(), kOtherTexts.end());
  brands.push_back("rgb(10,200,10)");
  constexpr int kWidth = 1080, kHeight = 360, kFramesEach = 2;
  constexpr double kRate = 30;
  ScenePlan plan;
  plan.output_width = kWidth;
  auto subtitle = [&](const std::optional<std::string>& brand, double from, double to) {
    ComposeRequest req;
    req.brand_color = brand;
    std::vector<TimedCue> cue{{"READABLE WORDS 4.5", from, to}};
    return build_overlays(plan, 1000, cue, req).at(0);
  };
  testing::internal::CaptureStderr();
  std::string graph = "[0:v]format=yuv420p";
  for (std::size_t i = 0; i < brands.size(); ++i) {
    const double first = static_cast<double>(i * kFramesEach);
    graph += "," + subtitle(brands[i], (first - 0.5) / kRate, (first + kFramesEach - 0.5) / kRate);
  }
  graph += "[o]";
  // The text and its box alone, white on black, from the same filter.
  const std::string shown_always = subtitle(std::nullopt, -1, 1000);
  auto mask = [&](const std::string& text_color, const std::string& box_color) {
    std::string filter = std::regex_replace(shown_always, std::regex("fontcolor=[^:]*"),
                                            "fontcolor=" + text_color);
    filter = std::regex_replace(filter, std::regex("boxcolor=[^:]*"), "boxcolor=" + box_color);
    auto frames = raw_frames({"-f", "lavfi", "-i",
                              "color=c=black:s=" + std::to_string(kWidth) + "x" +
                                  std::to_string(kHeight),
                              "-vf", "format=rgb24," + filter, "-frames:v", "1"},
                             kWidth, kHeight);
    EXPECT_EQ(frames.size(), 1u);
    test::Frame coverage{kWidth, kHeight, std::string(), 1};
    for (std::size_t i = 0; i < frames.at(0).rgb.size(); i += 3) coverage.rgb += frames[0].rgb[i];
    return coverage;
  };
  const test::Frame glyphs = mask("white", "black@0");
  const test::Frame box = mask("black@0", "white");
  testing::internal::GetCapturedStderr();
  const auto beside = pixels_beside_text(glyphs, box);
  ASSERT_GT(beside.size(), 5000u);

  test::ScratchDir scratch;
  const std::string size =
      "s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":r=30";
  for (const std::string picture : {"color=c=white:", "color=c=black:", "testsrc2="}) {
    const auto video = scratch.path / "subtitles.mp4";
    std::vector<std::string> encode = {"-y", "-v", "error", "-f", "lavfi", "-i", picture + size,
                                       "-filter_complex", graph, "-map", "[o]", "-frames:v",
                                       std::to_string(brands.size() * kFramesEach)};
    for (const char* a : VIDEO_CODEC_ARGS) encode.push_back(a);
    encode.push_back(video.string());
    auto run = test::run_task(run_process("ffmpeg", encode));
    ASSERT_TRUE(run.succeeded()) << run.err;
    const auto frames = raw_frames({"-i", video.string(), "-vf",
                                    "select=not(mod(n\\," + std::to_string(kFramesEach) + "))",
                                    "-fps_mode", "passthrough"},
                                   kWidth, kHeight);
    ASSERT_EQ(frames.size(), brands.size()) << picture;
    for (std::size_t i = 0; i < brands.size(); ++i) {
      const auto contrasts = contrasts_beside_text(frames[i], beside);
      const std::size_t below = static_cast<std::size_t>(
          std::lower_bound(contrasts.begin(), contrasts.end(), 4.5) - contrasts.begin());
      EXPECT_LE(below, contrasts.size() / 200)
          << "brand " << nlohmann::json(brands[i]).dump() << " over " << picture << ": "
          << below << " of " << contrasts.size() << " below 4.5:1, lowest "
          << contrasts.front() << ", median " << contrasts[contrasts.size() / 2];
    }
  }
}

}  // namespace
}  // namespace lf
