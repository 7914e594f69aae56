/*
 * Checks the scene planner and the filter graph built from its plan. site_label shortens a URL to
 * a drawn site name, existing_paths filters input paths, and plan_scenes picks the output size,
 * scroll window, page count and seconds per scene. build_filter_graph turns the request and plan
 * into ffmpeg input arguments, crop chains and crossfades. Screenshots are bare PNG headers from
 * write_png_header, which give the planner a size without any pixels. Each graph test first plans
 * with quiet_plan, then passes that plan to build_filter_graph, which appends inputs to an
 * argument vector and returns graph text that split_chains breaks into chains.
 */
#include "commands/composition/scene_plan.h"

#include "commands/capture/cluster_texts.h"
#include "commands/composition/filter_graph.h"
#include "commands/composition/filter_graph_parse.h"
#include "commands/composition/plan_test_support.h"
#include "platform/text_units.h"
#include "platform/unicode_text.h"
#include "support/test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lf {
namespace {

using ::testing::HasSubstr;

// Pairs the given screenshot with a path that does not exist, sets the audio and output paths the
// graph tests expect, and adds `subtitles` numbered lines.
ComposeRequest request_for(const std::filesystem::path& shot, const std::string& aspect,
                           std::size_t subtitles) {
  ComposeRequest req;
  req.screenshot_paths = {shot.string(), "/nowhere/crop_0.png"};
  req.audio_path = "/tmp/vo.mp3";
  req.output_path = "/tmp/out.mp4";
  req.aspect_ratio = aspect;
  req.subtitles = test::subtitle_texts(subtitles);
  return req;
}

// plan_scenes writes a [scenes] line to stderr; capturing that line keeps the test output quiet.
ScenePlan quiet_plan(const ComposeRequest& req, double duration,
                     const std::vector<TimedCue>& cues = {}) {
  testing::internal::CaptureStderr();
  auto plan = plan_scenes(req, duration, cues);
  testing::internal::GetCapturedStderr();
  return plan;
}

TEST(SiteLabel, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"  https://www.Example.com/ ", "Example.com"},
      {"HTTP://WWW.shop.io/path//", "shop.io/path"},
      {"example.org", "example.org"},
      {"///", "///"},
      {"https:////", "https:////"},
      {"https://", "https:"},
      {"http://x", "x"},
      {"www.", "www."},
      {"https://" + std::string(60, 'a'), std::string(47, 'a') + "\u2026"},
      {"https://" + std::string(48, 'b'), std::string(48, 'b')},
      {std::string(49, 'c'), std::string(47, 'c') + "\u2026"},
  };
  for (const auto& [url, label] : cases) EXPECT_EQ(site_label(url), label) << url;
}

// A long name is cut between whole characters: one of several code points that the 47th does not
// end goes whole, before the "…". One that composes to a single character counts as one.
TEST(SiteLabel, CutsOnlyBetweenWholeCharacters) {
  for (const auto& written : test::joined_characters()) {
    const std::string joined = drawn_form(written);
    const std::size_t length = char_count(joined);
    // `before` runs from 47 - length to 46, so the joined character is placed at every position
    // where it overlaps the 47th slot. It is kept only when it ends exactly there.
    for (std::size_t before = 47 - length; before < 47; ++before) {
      const std::string kept(before, 'a');
      const std::string label = site_label("https://" + kept + written + std::string(10, 'z'));
      EXPECT_EQ(label, (before + length == 47 ? kept + joined : kept) + "\u2026")
          << joined << " after " << before << " characters";
    }
  }
}

// The label is the site name as drawn: without soft hyphens, composed, its 48 characters counted
// as drawn.
TEST(SiteLabel, CountsDrawnCharacters) {
  const std::string shy = "\u00AD";
  auto repeated = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  // Soft hyphens are removed before counting: 16 groups of three a's give 48 and are kept, while
  // 17 give 51 and are cut. An a with a combining diaeresis counts as one composed letter, and
  // each three-jamo group composes into one syllable.
  const std::pair<std::string, std::string> cases[] = {
      {"https://www.shop" + shy + "ping.de/", "shopping.de"},
      {"https://" + repeated("aaa" + shy, 16), std::string(48, 'a')},
      {"https://" + repeated("aaa" + shy, 17), std::string(47, 'a') + "\u2026"},
      {"https://" + repeated("a\u0308", 48), repeated("\u00E4", 48)},
      {"https://" + repeated("a\u0308", 49), repeated("\u00E4", 47) + "\u2026"},
      {"https://" + repeated("\u1112\u1161\u11AB", 48), repeated("\uD55C", 48)},
  };
  for (const auto& [url, label] : cases) EXPECT_EQ(site_label(url), label) << url;
}

// The missing file is dropped; a file and a directory both stay, in their given order.
TEST(ExistingPaths, KeepsFilesAndFoldersInOrder) {
  test::ScratchDir dir;
  test::write_png_header(dir.path / "a.png", 10, 10);
  auto a = (dir.path / "a.png").string();
  auto folder = dir.path.string();
  EXPECT_EQ(existing_paths({(dir.path / "gone.png").string(), a, folder}),
            (std::vector<std::string>{a, folder}));
}

TEST(PlanScenes, OutputSizesAndWindows) {
  test::ScratchDir dir;
  auto shot = dir.path / "full_page.png";
  test::write_png_header(shot, 1280, 4000);
  struct Case {
    std::string aspect;
    int width, height;
    long long window;
  };
  // The window is the screenshot height that fills the output at the screenshot's width: 1280 x
  // 1080 / 1920 = 720 for 16:9, and 1280 x 1920 / 1080 = 2275.6, truncated to 2275, for 9:16.
  // Unknown aspects such as 3:2, and the empty one, take the 9:16 size.
  const Case cases[] = {
      {"16:9", 1920, 1080, 720},  {"1:1", 1080, 1080, 1280}, {"4:5", 1080, 1350, 1600},
      {"9:16", 1080, 1920, 2275}, {"3:2", 1080, 1920, 2275}, {"", 1080, 1920, 2275},
  };
  for (const auto& c : cases) {
    auto plan = quiet_plan(request_for(shot, c.aspect, 3), 12);
    EXPECT_EQ(plan.output_width, c.width) << c.aspect;
    EXPECT_EQ(plan.output_height, c.height) << c.aspect;
    EXPECT_EQ(plan.window_height, c.window) << c.aspect;
  }
  // Unreadable screenshot: the 1280 x 4000 stand-in size.
  auto missing = quiet_plan(request_for(dir.path / "missing.png", "9:16", 3), 12);
  EXPECT_EQ(missing.shot_width, 1280u);
  EXPECT_EQ(missing.shot_height, 4000u);
}

TEST(PlanScenes, PageCountsAndShares) {
  test::ScratchDir dir;
  auto shot = dir.path / "full_page.png";
  test::write_png_header(shot, 1280, 4000);
  // At 10 s, one subtitle still gives two pages and eight give six; with no subtitles, the four
  // cues set the count.
  EXPECT_EQ(quiet_plan(request_for(shot, "9:16", 1), 10).page_count, 2);
  EXPECT_EQ(quiet_plan(request_for(shot, "9:16", 8), 10).page_count, 6);
  std::vector<TimedCue> four(4);
  EXPECT_EQ(quiet_plan(request_for(shot, "9:16", 0), 10, four).page_count, 4);

  auto req = request_for(shot, "9:16", 3);
  test::write_png_header(dir.path / "site_0.png", 100, 100);
  test::write_png_header(dir.path / "site_1.png", 100, 100);
  // The missing middle image is left out, so two pictures remain.
  req.site_images = {(dir.path / "site_0.png").string(), (dir.path / "gone.png").string(),
                     (dir.path / "site_1.png").string()};
  req.title = "  Title  ";
  req.site_url = " https://www.example.com/ ";
  testing::internal::CaptureStderr();
  // The 20 s duration covers only pages and pictures. Two pictures at 3 s leave 14 s for three
  // pages at 4.67 s each, and the 2 s intro and 2.5 s outro come on top. The title is trimmed, and
  // the URL is reduced by site_label.
  auto plan = plan_scenes(req, 20, {});
  auto log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(plan.pictures.size(), 2u);
  EXPECT_DOUBLE_EQ(plan.picture_seconds, 3.0);
  EXPECT_NEAR(plan.page_seconds, 14.0 / 3, 1e-12);
  EXPECT_EQ(plan.title, "Title");
  EXPECT_EQ(plan.intro_seconds, 2.0);
  EXPECT_EQ(plan.site_text, "example.com");
  EXPECT_EQ(plan.outro_seconds, 2.5);
  EXPECT_EQ(log,
            "[scenes] aspect=9:16 output=1080x1920  screenshot 1280x4000  window=2275px  pages=3 "
            "(4.67s each)  site_imgs=2 (3.00s each)  total=20.00s\n");

  // Four pictures with D = 2: each shown 0.5 s, longer than its 0.15 s share.
  req.site_images.assign(4, (dir.path / "site_0.png").string());
  EXPECT_DOUBLE_EQ(quiet_plan(req, 2).picture_seconds, 0.5);
  // Blank title and site text: no cards.
  req.title = " \n ";
  req.site_url = "   ";
  auto bare = quiet_plan(req, 2);
  EXPECT_FALSE(bare.title);
  EXPECT_EQ(bare.intro_seconds, 0);
  EXPECT_FALSE(bare.site_text);
  EXPECT_EQ(bare.outro_seconds, 0);
}

// A 5000 px screenshot with a 2275 px window leaves 2725 px of scroll, split into three steps for
// four pages. The steps 908.3 and 1816.7 truncate to 908 and 1816, and the last page ends at the
// bottom.
TEST(BuildFilterGraph, PagesStepDownTheScreenshot) {
  test::ScratchDir dir;
  auto shot = dir.path / "full_page.png";
  test::write_png_header(shot, 1280, 5000);
  auto req = request_for(shot, "9:16", 4);
  auto plan = quiet_plan(req, 12);
  EXPECT_EQ(plan.window_height, 2275);
  std::vector<std::string> args;
  auto graph = build_filter_graph(req, plan, 12, {}, args);
  auto chains = test::split_chains(graph.graph);
  // Four page chains, three crossfades between them, the base format chain and the pass-through to
  // [outv].
  ASSERT_EQ(chains.size(), 4u + 3u + 1u + 1u);
  const char* tops[] = {"0", "908", "1816", "2725"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(chains[i], "[" + std::to_string(i) + ":v]crop=1280:2275:0:" + tops[i] +
                             ",setsar=1,scale=1080:1920:force_original_aspect_ratio=increase,"
                             "crop=1080:1920,setsar=1,fps=30,setpts=N/FRAME_RATE/TB,"
                             "format=yuv420p[pg" + std::to_string(i) + "]");
  // No title: no delay, the audio input mapped directly, the first fade at page length - 0.4.
  EXPECT_EQ(graph.audio_map, "4:a");
  EXPECT_EQ(chains[4], "[pg0][pg1]xfade=transition=fade:duration=0.4:offset=3.000[x1]");
  EXPECT_EQ(chains[7], "[x3]format=yuv420p[base]");
  EXPECT_EQ(chains[8], "[base]null[outv]");
  // Each image input takes eight arguments and the audio takes two.
  EXPECT_EQ(args.size(), 4u * 8 + 2);
  EXPECT_EQ(args.back(), "/tmp/vo.mp3");

  // A screenshot shorter than the window: every page shows all of it.
  test::write_png_header(shot, 1280, 1500);
  auto short_plan = quiet_plan(req, 12);
  EXPECT_EQ(short_plan.window_height, 1500);
  EXPECT_EQ(short_plan.scroll_range, 0);
  args.clear();
  auto short_graph = build_filter_graph(req, short_plan, 12, {}, args);
  // The fourth page, like the others, crops the full 1500 px from the top.
  EXPECT_THAT(short_graph.graph, HasSubstr("[3:v]crop=1280:1500:0:0,"));
}

TEST(BuildFilterGraph, CardsPagesPicturesInputsAndFades) {
  test::ScratchDir dir;
  auto shot = dir.path / "full_page.png";
  test::write_png_header(shot, 1280, 4000);
  test::write_png_header(dir.path / "site_0.png", 100, 100);
  auto req = request_for(shot, "16:9", 3);
  req.site_images = {(dir.path / "site_0.png").string(), (dir.path / "site_0.png").string()};
  req.title = "Title";
  req.site_url = "example.com";
  auto plan = quiet_plan(req, 20);
  // build_filter_graph appends to args, so the leading -y stays and every input is offset by one.
  std::vector<std::string> args{"-y"};
  testing::internal::CaptureStderr();
  auto graph = build_filter_graph(req, plan, 20, {}, args);
  testing::internal::GetCapturedStderr();

  // Inputs: card, three pages, two pictures, card, then the audio.
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"2.400", shot.string()}, {"5.067", shot.string()}, {"5.067", shot.string()},
      {"5.067", shot.string()}, {"3.400", req.site_images[0]}, {"3.400", req.site_images[1]},
      {"2.900", shot.string()}};
  // Each -t is the scene's share plus the 0.4 s crossfade it overlaps with the next scene: the 2 s
  // intro gives 2.400, the 4.667 s pages 5.067, the 3 s pictures 3.400 and the 2.5 s outro 2.900.
  ASSERT_EQ(args.size(), 1 + inputs.size() * 8 + 2);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::vector<std::string> expected{"-loop", "1", "-framerate", "30", "-t",
                                      inputs[i].first, "-i", inputs[i].second};
    EXPECT_EQ(std::vector<std::string>(args.begin() + 1 + i * 8, args.begin() + 9 + i * 8),
              expected) << i;
  }
  EXPECT_EQ(args[args.size() - 2], "-i");
  EXPECT_EQ(args.back(), "/tmp/vo.mp3");

  auto chains = test::split_chains(graph.graph);
  ASSERT_EQ(chains.size(), 7u + 6u + 1u + 1u + 1u);
  // The intro card is the top 720 px of the screenshot (the 16:9 window), blurred and darkened,
  // then filled to 1920 x 1080.
  EXPECT_EQ(chains[0],
            "[0:v]crop=1280:720:0:0,boxblur=24:3,eq=brightness=-0.13:saturation=0.75,setsar=1,"
            "scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080,setsar=1,fps=30,"
            "setpts=N/FRAME_RATE/TB,format=yuv420p[cv]");
  EXPECT_EQ(chains[4],
            "[4:v]scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080,setsar=1,"
            "fps=30,setpts=N/FRAME_RATE/TB,format=yuv420p[img0]");
  // The outro card crops the last window, starting at 4000 - 720 = 3280.
  EXPECT_EQ(chains[6],
            "[6:v]crop=1280:720:0:3280,boxblur=24:3,eq=brightness=-0.13:saturation=0.75,setsar=1,"
            "scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080,setsar=1,fps=30,"
            "setpts=N/FRAME_RATE/TB,format=yuv420p[ov]");
  // Fades start at 2.0, 2.0 + page seconds, 2.0 + 2 x page seconds, then the pictures.
  const char* fades[] = {
      "[cv][pg0]xfade=transition=fade:duration=0.4:offset=2.000[x1]",
      "[x1][pg1]xfade=transition=fade:duration=0.4:offset=6.667[x2]",
      "[x2][pg2]xfade=transition=fade:duration=0.4:offset=11.333[x3]",
      "[x3][img0]xfade=transition=fade:duration=0.4:offset=16.000[x4]",
      "[x4][img1]xfade=transition=fade:duration=0.4:offset=19.000[x5]",
      "[x5][ov]xfade=transition=fade:duration=0.4:offset=22.000[x6]",
  };
  for (int k = 0; k < 6; ++k) EXPECT_EQ(chains[7 + k], fades[k]);
  EXPECT_EQ(chains[13], "[x6]format=yuv420p[base]");
  // The audio is the eighth input. It is delayed 2000 ms on both channels so the narration starts
  // after the intro card, and it is mapped through [aud].
  EXPECT_EQ(chains[14], "[7:a]adelay=2000|2000[aud]");
  EXPECT_EQ(graph.audio_map, "[aud]");
  // The overlays join as one chain that draws on [base] and ends in [outv].
  EXPECT_THAT(chains[15], HasSubstr("[base]drawtext=text='Title'"));
  EXPECT_TRUE(chains[15].ends_with("[outv]"));
}

}  // namespace
}  // namespace lf
