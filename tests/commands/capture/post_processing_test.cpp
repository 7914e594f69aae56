// The blank test, the bottom-band trim and the portrait crops, on images ffmpeg generates.
#include "capture_test_support.h"
#include "commands/capture/blank_test.h"
#include "commands/capture/bottom_trim.h"
#include "commands/capture/portrait_crops.h"
#include "platform/failure.h"

#include <gtest/gtest.h>

namespace lf {
namespace {

using test::make_image;
using test::make_stacked_image;
using test::probe_size;
using test::run_task;
using test::ScratchDir;

// 4,096 rgb24 pixels: `dominant` of colour 0, the rest spread over `bins - 1` other bins.
std::string reduced_frame(std::size_t bins, std::size_t dominant) {
  // Example: 6 bins and 3687 dominant put 3687 pixels in bin 0 and spread the other 409
  // round-robin over bins 1 to 5; bins must be at least 2, since the spread divides by bins - 1.
  std::string raw;
  for (std::size_t p = 0; p < 4096; ++p) {
    const std::size_t bin = p < dominant ? 0 : 1 + (p - dominant) % (bins - 1);
    // Only red varies, by its top four bits, so each bin is one distinct colour; green and blue
    // stay zero.
    raw += static_cast<char>(bin << 4);
    raw += '\0';
    raw += '\0';
  }
  return raw;
}

TEST(BlankJudgement, SixBinsAndNinetyPercentMakeBlank) {
  struct Case {
    std::size_t bins;
    std::size_t dominant;
    bool blank;
  };
  // Ninety percent of 4096 is 3686.4, so 3687 is the smallest blank count and 3686 falls short;
  // seven bins fail even at 3687, so six distinct bins is the most a blank frame may have. The
  // last case puts one stray pixel in bin 1.
  for (const Case c :
       {Case{6, 3687, true}, Case{6, 3686, false}, Case{7, 3687, false}, Case{1 + 1, 4095, true}}) {
    const BlankVerdict v = judge_blank(reduced_frame(c.bins, c.dominant));
    EXPECT_EQ(v.distinct, c.bins);
    EXPECT_EQ(v.dominant, c.dominant);
    EXPECT_EQ(v.pixels, 4096u);
    EXPECT_EQ(v.blank, c.blank) << c.bins << " bins, " << c.dominant;
  }
}

TEST(BlankJudgement, BinsUseTheTopFourBitsOfEachChannel) {
  // 0x10,0x20,0x30 and 0x1F,0x2F,0x3F share one bin; a trailing partial pixel is ignored.
  const std::string raw = std::string("\x10\x20\x30\x1F\x2F\x3F\x01", 7);
  const BlankVerdict v = judge_blank(raw);
  EXPECT_EQ(v.pixels, 2u);
  EXPECT_EQ(v.distinct, 1u);
  EXPECT_EQ(v.dominant, 2u);
}

TEST(BlankImage, OneColourIsBlankAndATestPatternIsNot) {
  ScratchDir dir;
  make_image(dir.path / "plain.png", "color=c=white:s=640x480");
  make_image(dir.path / "pattern.png", "testsrc2=s=640x480");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(run_task(is_blank_image(dir.path / "plain.png")));
  EXPECT_FALSE(run_task(is_blank_image(dir.path / "pattern.png")));
  const std::string log = testing::internal::GetCapturedStderr();
  // The 640 x 480 source is counted as 4096 pixels, the same count reduced_frame builds.
  EXPECT_NE(
      log.find("[screenshot] blank-check plain.png: distinct=1 dominant=4096/4096 \u2192 BLANK\n"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("[screenshot] blank-check pattern.png: distinct="), std::string::npos);
  EXPECT_NE(log.find(" \u2192 has content\n"), std::string::npos);
}

TEST(BlankImage, MissingOrUnreadableFileIsNotBlankAndLogsNothing) {
  ScratchDir dir;
  test::write_text(dir.path / "not-an-image.png", "hello");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(run_task(is_blank_image(dir.path / "missing.png")));
  EXPECT_FALSE(run_task(is_blank_image(dir.path / "not-an-image.png")));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(RowAverage, AveragesWholePixelsOfOneRow) {
  // Two rows of six bytes. Row 0 averages (10,20,30) and (20,40,60) to (15,30,45); row 1 averages
  // white and black to 127.5, truncated to 127.
  const std::string raw = std::string("\x0A\x14\x1E\x14\x28\x3C\xFF\xFF\xFF\x00\x00\x00", 12);
  EXPECT_EQ(row_average_rgb(raw, 6, 0), (RowAverage{15, 30, 45}));
  EXPECT_EQ(row_average_rgb(raw, 6, 1), (RowAverage{127, 127, 127}));
  EXPECT_EQ(row_average_rgb(raw, 4, 0), (RowAverage{10, 20, 30}));  // one whole pixel in 4 bytes
  EXPECT_EQ(row_average_rgb(raw, 6, 2), std::nullopt);              // beyond the data
  EXPECT_EQ(row_average_rgb(raw, 2, 0), std::nullopt);              // shorter than a pixel
  // A row index of 3 times SIZE_MAX / 2 wraps around, and must give none rather than read from a
  // small wrapped start.
  EXPECT_EQ(row_average_rgb(raw, SIZE_MAX / 2, 3), std::nullopt);   // start overflows
  EXPECT_EQ(row_average_rgb("", 3, 0), std::nullopt);
}

TEST(CropTopFilter, KeepsTheTopRows) {
  // The filter is width:height:x:y from the top-left corner; a height of 0 is still written out,
  // and ffmpeg rejects it later.
  EXPECT_EQ(crop_top_filter(1280, 3456), "crop=1280:3456:0:0");
  EXPECT_EQ(crop_top_filter(640, 0), "crop=640:0:0:0");
}

TEST(BottomTrim, CutsABandOfMoreThanFiftyRows) {
  struct Case {
    int band;
    bool trimmed;
  };
  for (const Case c : {Case{51, true}, Case{50, false}, Case{300, true}}) {
    ScratchDir dir;
    const auto image = dir.path / "full_page.png";
    // Example: a band of 51 leaves content 349, that is 348 pattern rows and the red row, which
    // marks where the band begins.
    const int content = 400 - c.band;
    make_stacked_image(image,
                       {"testsrc2=s=200x" + std::to_string(content - 1), "color=c=red:s=200x1",
                        "color=c=0x101010:s=200x" + std::to_string(c.band)});
    const auto result = run_task(autocrop_bottom_padding(image));
    // The trimmed image replaces the page in place, with no cropped.png left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "cropped.png"));
    const auto size = probe_size(image);
    ASSERT_TRUE(size);
    if (c.trimmed) {
      ASSERT_TRUE(result) << c.band;
      EXPECT_EQ(result->height_before, 400);
      EXPECT_EQ(result->height_after, content);
      EXPECT_EQ(size->height, content);
      EXPECT_EQ(size->width, 200);
    } else {
      EXPECT_FALSE(result) << c.band;
      EXPECT_EQ(size->height, 400);
    }
  }
}

// 0x141414 and 0x101010 differ by 4 in each channel, within the allowed six, so both blocks join
// one band.
TEST(BottomTrim, RowsWithinSixOfTheBottomCountAsBand) {
  ScratchDir dir;
  const auto image = dir.path / "full_page.png";
  // 100 rows of 0x141414 above 100 of 0x101010 (4 apart): one band of 200 rows under the pattern.
  make_stacked_image(
      image, {"testsrc2=s=200x200", "color=c=0x141414:s=200x100", "color=c=0x101010:s=200x100"});
  const auto result = run_task(autocrop_bottom_padding(image));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->height_after, 200);
}

TEST(BottomTrim, LeavesImagesWithoutSizeOrBandAlone) {
  ScratchDir dir;
  EXPECT_FALSE(run_task(autocrop_bottom_padding(dir.path / "missing.png")));
  make_image(dir.path / "pattern.png", "testsrc2=s=320x240");
  EXPECT_FALSE(run_task(autocrop_bottom_padding(dir.path / "pattern.png")));
  // One colour: content 0 asks ffmpeg for a crop of height 0, which it refuses.
  make_image(dir.path / "plain.png", "color=c=blue:s=320x240", "format=rgb24");
  EXPECT_FALSE(run_task(autocrop_bottom_padding(dir.path / "plain.png")));
  EXPECT_EQ(probe_size(dir.path / "plain.png")->height, 240);
}

// The window is width * 16 / 9, so 1280 gives 2275.5 cut to 2275. One shot is the full page, so 4
// shots give 3 crops, spread evenly over 4000 - 2275 = 1725 rows at 0, 862 and 1725. A page
// shorter than the window gets a window of its own height, and width 0 or height 1 both give a
// window of 2.
TEST(CropPlan, WindowAndTops) {
  struct Case {
    std::uint32_t w, h;
    unsigned shots;
    std::int64_t window;
    std::vector<std::int64_t> tops;
  };
  const Case cases[] = {
      {1280, 4000, 4, 2275, {0, 862, 1725}},
      {1280, 1800, 4, 1800, {0, 0, 0}},
      {1280, 4000, 2, 2275, {0}},
      {1280, 4000, 1, 2275, {}},
      {1280, 4000, 0, 2275, {}},
      {0, 4000, 4, 2, {0, 1999, 3998}},
      {1280, 1, 4, 2, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const CropPlan plan = plan_portrait_crops(c.w, c.h, c.shots);
    EXPECT_EQ(plan.window, c.window) << c.w << "x" << c.h;
    EXPECT_EQ(plan.tops, c.tops) << c.w << "x" << c.h;
  }
}

// The first path is the full page itself, and the three crops follow it.
TEST(PortraitCrops, CutsThreeCropsOfATallPage) {
  ScratchDir dir;
  const auto page = dir.path / "full_page.png";
  make_image(page, "testsrc2=s=1280x4000");
  testing::internal::CaptureStderr();
  const auto paths = run_task(make_portrait_crops(page, dir.path, 4, 1280));
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(paths.size(), 4u);
  EXPECT_EQ(paths[0], page.string());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(paths[i + 1], (dir.path / ("crop_" + std::to_string(i) + ".png")).string());
    const auto size = probe_size(paths[i + 1]);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 1280);
    EXPECT_EQ(size->height, 2275);
  }
  EXPECT_NE(log.find("[screenshot] crop preview_1 at y=862 \u2192 2275\n"), std::string::npos)
      << log;
  EXPECT_NE(
      log.find("[screenshot] captured 1 full-page (1280x4000) + 3 non-blank 9:16 crops (of 3)\n"),
      std::string::npos);
}

// The pattern fills only the top 1000 rows, so the crop at y=1725 is all white and dropped. Its
// stale crop_2.png from an earlier run is also removed, while the crop at 862 still reaches the
// pattern.
TEST(PortraitCrops, DropsBlankCropsAndRemovesTheirFiles) {
  ScratchDir dir;
  const auto page = dir.path / "full_page.png";
  make_stacked_image(page, {"testsrc2=s=1280x1000", "color=c=white:s=1280x3000"});
  test::write_text(dir.path / "crop_2.png", "an older crawl's crop");
  testing::internal::CaptureStderr();
  const auto paths = run_task(make_portrait_crops(page, dir.path, 4, 1280));
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[2], (dir.path / "crop_1.png").string());
  EXPECT_FALSE(std::filesystem::exists(dir.path / "crop_2.png"));
  EXPECT_NE(log.find("[screenshot] crop preview_2 at y=1725 has no page content \u2014 dropped\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("+ 2 non-blank 9:16 crops (of 3)\n"), std::string::npos);
}

// The page is judged blank before any crop is cut, so a Failure is thrown and crop_0.png is never
// written.
TEST(PortraitCrops, BlankPageIsAnErrorBeforeAnyCrop) {
  ScratchDir dir;
  const auto page = dir.path / "full_page.png";
  make_image(page, "color=c=white:s=1280x4000");
  try {
    run_task(make_portrait_crops(page, dir.path, 4, 1280));
    ADD_FAILURE() << "a blank page gave crops";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(),
                 "captured page appears blank \u2014 no content detected in the screenshot");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path / "crop_0.png"));
}

TEST(PortraitCrops, ListsOnlyCropsThatWereWritten) {
  // A page that is no PNG has no size: the fallback 1280 x 4000 exceeds the real 640 x 480
  // picture, ffmpeg writes no crop, and none is listed.
  ScratchDir dir;
  const auto page = dir.path / "full_page.png";
  make_image(dir.path / "page.jpg", "testsrc2=s=640x480");
  std::filesystem::rename(dir.path / "page.jpg", page);
  const auto paths = run_task(make_portrait_crops(page, dir.path, 4, 1280));
  // Only the page is listed, since no crop file was written.
  EXPECT_EQ(paths, std::vector<std::string>{page.string()});
  EXPECT_FALSE(std::filesystem::exists(dir.path / "crop_0.png"));
}

}  // namespace
}  // namespace lf
