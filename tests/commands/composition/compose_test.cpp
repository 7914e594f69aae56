/*
 * Runs compose_video end to end against a real ffmpeg and checks what it leaves behind. Each test
 * builds a ComposeRequest from the fixture's 640x2000 screenshot. run_compose drives the task to
 * its end, keeping the returned path or the Failure text together with everything written to
 * stderr. Tests then check the progress events gathered by Recorder, the log lines, and the output
 * video's size, length and sampled frames. Error cases also check whether the per-process
 * temporary video from temp_video is gone or kept, and that the target path is untouched. Some
 * tests point PATH at a private folder to hide or replace ffmpeg.
 */
#include "commands/composition/compose.h"

#include "commands/composition/audio_duration.h"
#include "commands/composition/media_fixtures.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "support/special_files.h"
#include "support/test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>

#include <sys/mount.h>
#include <sys/stat.h>

namespace lf {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// One progress notification, decoded from the event's JSON payload.
struct Progress {
  unsigned percent;
  std::string message;
};

// Events and the mutex are held through shared_ptr because the callback from app() copies both.
// That lets `Recorder().app()` be used with a temporary Recorder whose handle outlives it, and
// lets the test read the list after the run.
struct Recorder {
  std::shared_ptr<std::vector<Progress>> events = std::make_shared<std::vector<Progress>>();
  std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
  AppHandle app() {
    // Any event other than a "progress" event of step "compose" fails the test through EXPECT, but
    // it is still recorded.
    return AppHandle{[events = events, lock = lock](std::string_view event, std::string payload) {
      auto json = nlohmann::json::parse(payload);
      EXPECT_EQ(event, "progress");
      EXPECT_EQ(json["step"], "compose");
      // Only the push is under the lock; the payload is parsed before taking it.
      std::lock_guard guard(*lock);
      events->push_back({json["percent"].get<unsigned>(), json["message"].get<std::string>()});
    }};
  }
};

// result holds what compose_video returned and error the Failure text; only a Failure is caught,
// so one of them stays empty.
struct Outcome {
  std::string result;
  std::string error;
  std::string log;
};

Outcome run_compose(AppHandle app, ComposeRequest req) {
  // Capture starts before the task so every line the run writes lands in log; several tests
  // require the whole log to be empty.
  testing::internal::CaptureStderr();
  Outcome outcome;
  try {
    // run_task runs the coroutine on its own io_context until it finishes and rethrows its
    // exception from future.get().
    outcome.result = test::run_task(compose_video(std::move(app), std::move(req)));
  } catch (const Failure& failure) {
    outcome.error = failure.text();
  }
  outcome.log = testing::internal::GetCapturedStderr();
  return outcome;
}

// The name depends only on the process id, so all tests in one run share it; each test that can
// leave it behind removes it so the next starts without one.
fs::path temp_video() { return temp_dir() / ("lumaframe_tmp_" + process_id_text() + ".mp4"); }

// Each test gets a fresh scratch folder holding a 640 by 2000 screenshot.
class ComposeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shot = dir.path / "full_page.png";
    test::make_screenshot(shot, 640, 2000);
  }
  // request fills only the screenshot list, audio and output path; every other field keeps
  // ComposeRequest's default.
  ComposeRequest request(const fs::path& audio, const std::string& output) {
    ComposeRequest req;
    req.screenshot_paths = {shot.string()};
    req.audio_path = audio.string();
    req.output_path = output;
    return req;
  }
  test::ScratchDir dir;
  fs::path shot;
};

TEST(DurationFromFfmpegLog, WholeSecondsOfTheFirstDurationLine) {
  EXPECT_EQ(duration_from_ffmpeg_log("  Duration: 00:01:23.97, start: 0\n  Duration: 9"), 83.0);
  EXPECT_EQ(duration_from_ffmpeg_log("Duration: 00:00:00.50, bitrate"), 0.0);
  EXPECT_EQ(duration_from_ffmpeg_log("Duration: 01:00:07"), 3607.0);
  EXPECT_EQ(duration_from_ffmpeg_log("Duration: N/A, bitrate"), std::nullopt);
  EXPECT_EQ(duration_from_ffmpeg_log("no such line"), std::nullopt);
}

// With the full PATH the measurement is exact to 0.01 s; afterwards only the ffmpeg link is
// reachable, so the truncating log parse is the only source.
TEST_F(ComposeTest, DurationFallsBackToTheFfmpegLogWithoutFfprobe) {
  auto audio = dir.path / "tone.wav";
  test::make_tone(audio, 7.8);
  EXPECT_NEAR(test::run_task(measure_audio_duration(audio.string())).value(), 7.8, 0.01);
  // Only ffmpeg on the search path: its "Duration: 00:00:07.80" gives 7.
  auto bin = dir.path / "bin";
  fs::create_directory(bin);
  fs::create_symlink(*find_on_path("ffmpeg"), bin / "ffmpeg");
  // From here the search path holds only the folder with the ffmpeg link.
  test::ScopedEnv path("PATH", bin.string());
  EXPECT_EQ(test::run_task(measure_audio_duration(audio.string())), 7.0);
  // A file that does not exist measures to nothing, not to zero.
  EXPECT_EQ(test::run_task(measure_audio_duration((dir.path / "none.wav").string())),
            std::nullopt);
}

// a.wav is never made: with no shots the run must fail right after its first 10% event, before any
// audio or encoder work, so nothing is logged.
TEST_F(ComposeTest, EmptyScreenshotListFailsAfterTheFirstProgress) {
  Recorder recorder;
  auto req = request(dir.path / "a.wav", (dir.path / "out.mp4").string());
  req.screenshot_paths.clear();
  req.template_name = "promo";
  auto outcome = run_compose(recorder.app(), req);
  EXPECT_EQ(outcome.error, "No screenshot frames available");
  ASSERT_EQ(recorder.events->size(), 1u);
  EXPECT_EQ((*recorder.events)[0].percent, 10u);
  EXPECT_EQ((*recorder.events)[0].message, "Planning template=promo, 0 shots");
  EXPECT_EQ(outcome.log, "");
}

// The 3.0 s tone has vo_7.srt beside it with the same stem, so its two cues become the captions.
// The second site image does not exist and must be dropped. The output's two parent folders do not
// exist yet and must be made.
TEST_F(ComposeTest, CardsPagesPictureOutroAndCaptionsLandWhereThePlanPutsThem) {
  auto audio = dir.path / "vo_7.wav";
  test::make_tone(audio, 3.0);
  test::write_text(dir.path / "vo_7.srt",
                   "1\n00:00:00,200 --> 00:00:01,400\nHELLO WORLD\n\n"
                   "2\n00:00:01,500 --> 00:00:02,900\nSECOND LINE\n");
  auto picture = dir.path / "site_0.png";
  test::make_picture(picture);

  Recorder recorder;
  auto out = dir.path / "new" / "folder" / "promo.mp4";
  auto req = request(audio, out.string());
  req.title = "Lumaframe";
  req.site_url = "https://www.example.com/";
  req.site_images = {picture.string(), (dir.path / "missing.png").string()};
  req.brand_color = "#ffcc00";
  // The given duration matches the measured one, so no duration line is expected in the log.
  req.audio_duration = 3.0;
  auto outcome = run_compose(recorder.app(), req);
  ASSERT_EQ(outcome.error, "") << outcome.log;
  EXPECT_EQ(outcome.result, out.string());
  test::expect_video_size(out, "9:16", "1080", "1920");

  // Progress, the log lines and the graph dump.
  ASSERT_EQ(recorder.events->size(), 3u);
  // Without a template name the plan is "hero"; one screenshot gives "1 shots".
  EXPECT_EQ((*recorder.events)[0].message, "Planning template=hero, 1 shots");
  EXPECT_EQ((*recorder.events)[1].percent, 40u);
  EXPECT_EQ((*recorder.events)[1].message, "Running FFmpeg encoding...");
  EXPECT_EQ((*recorder.events)[2].percent, 100u);
  EXPECT_EQ((*recorder.events)[2].message, "Video ready!");
  EXPECT_THAT(outcome.log, testing::Not(HasSubstr("[compose] audio_duration")));
  EXPECT_THAT(outcome.log, HasSubstr("[subtitles] edge-tts srt \u2192 2 synced cues\n"));
  // 640 px scaled to 1080 wide makes a 1920-high window cover 1920 * 640 / 1080 = 1137 source
  // rows, so 2000 rows need 2 pages. 2 * 1.05 + 0.90 for the one usable image fills the 3.00 s of
  // audio.
  EXPECT_THAT(outcome.log,
              HasSubstr("[scenes] aspect=9:16 output=1080x1920  screenshot 640x2000  "
                        "window=1137px  pages=2 (1.05s each)  site_imgs=1 (0.90s each)  "
                        "total=3.00s\n"));
  // The first page crops the window from the screenshot's top row.
  EXPECT_THAT(outcome.log, HasSubstr("[Lumaframe] ffmpeg filter_complex:\n[0:v]crop=640:1137:0:0,"));

  // Length: D + intro + outro = 7.5 s, within a frame.
  EXPECT_NEAR(std::stod(test::probe(out, "stream=duration", "v:0")), 7.5, 1.0 / 30 + 1e-6);
  // The container is allowed 0.1 s either way, looser than the one-frame tolerance on the video
  // stream.
  EXPECT_NEAR(std::stod(test::probe(out, "format=duration")), 7.5, 0.1);

  // Segments: title card to 2.0, pages 2.4-3.05 and 3.45-4.1, picture 4.5-5.0, outro from 5.4.
  const double times[] = {1.0, 2.7, 3.7, 4.75, 6.5};
  // Frames are taken at a tenth of full size, 108x192, which is enough to tell the segments apart.
  std::vector<test::Frame> frames;
  for (double t : times) frames.push_back(test::frame_at(out, t, 108, 192));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // No sample may be flat, and each must differ from every earlier one, so no two segments show
    // the same picture.
    EXPECT_GT(test::frame_spread(frames[i]), 8) << "blank frame at " << times[i];
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_GT(test::frame_difference(frames[i], frames[j]), 6)
          << times[j] << " vs " << times[i];
  }
  // The first page shows the top of the screenshot (little green), the last its bottom.
  auto green = [](const test::Frame& f, int y) { return f.at(54, y)[1]; };
  // x = 54 is the middle column of the 108-wide frame; the first page's upper rows and the last
  // page's lower rows are compared against the screenshot fixture's colouring.
  EXPECT_LT(green(frames[1], 40), 90);
  EXPECT_GT(green(frames[2], 150), 165);
  // The picture's red stays low everywhere in its left column.
  EXPECT_LT(frames[3].at(4, 96)[0], 60);
  // The cards are darkened: darker than the page they are taken from.
  auto brightness = [](const test::Frame& f) {
    // The mean of every RGB byte of the frame.
    double sum = 0;
    for (unsigned char c : f.rgb) sum += c;
    return sum / static_cast<double>(f.rgb.size());
  };
  // The outro sample at 6.5 s is compared with the page sample at 3.7 s.
  EXPECT_LT(brightness(frames[4]), brightness(frames[2]));

  // Subtitles in the brand colour #ffcc00 (not dark) on a black box near the bottom.
  auto yellow = [](int r, int g, int b) { return r > 200 && g > 160 && b < 90; };
  // A loose test for the dark box behind the captions.
  auto black = [](int r, int g, int b) { return r < 70 && g < 110 && b < 60; };
  // 2.8 s falls in the first cue, which runs 0.2 to 1.4 s in the audio and is shown 2.0 s later
  // because of the title card.
  auto caption = test::frame_at(out, 2.8, 1080, 1920);
  EXPECT_GT(test::count_pixels(caption, 1400, 1800, yellow), 300);
  EXPECT_GT(test::count_pixels(caption, 1400, 1800, black), 3000);
  auto no_caption = test::frame_at(out, 2.1, 1080, 1920);  // before the first cue (2.2)
  int yellow_before = test::count_pixels(no_caption, 1400, 1800, yellow);
  // Zero yellow before the cue shows the brand yellow comes from the caption and not from the
  // page.
  EXPECT_EQ(yellow_before, 0);
  // After a successful save the temporary video must be gone.
  EXPECT_FALSE(fs::exists(temp_video()));
}

// #1a73e8 is a dark blue, so captions are white on a box of that colour; 1:1 gives 1080x1080.
TEST_F(ComposeTest, DarkBrandDrawsWhiteTextOnABrandBox) {
  auto audio = dir.path / "vo_8.wav";
  test::make_tone(audio, 1.0);
  test::write_text(dir.path / "vo_8.srt",
                   "1\n00:00:00,000 --> 00:00:00,900\nWHITE ON BLUE\n\n"
                   "2\n00:00:00,900 --> 00:00:01,000\nx\n");
  Recorder recorder;
  auto out = dir.path / "dark.mp4";
  auto req = request(audio, out.string());
  req.aspect_ratio = "1:1";
  req.brand_color = "#1a73e8";
  auto outcome = run_compose(recorder.app(), req);
  ASSERT_EQ(outcome.error, "") << outcome.log;
  test::expect_video_size(out, "1:1", "1080", "1080");
  // No measurement mismatch line: the request gave no duration, so the line reads None.
  EXPECT_THAT(outcome.log, HasSubstr("[compose] audio_duration from frontend None \u2014 using "
                                     "measured 1.00s\n"));
  // 0.5 s lies inside the first cue, which runs 0 to 0.9 s.
  auto frame = test::frame_at(out, 0.5, 1080, 1080);
  int blue = test::count_pixels(frame, 700, 1000, [](int r, int g, int b) {
    return b > 150 && r < 110 && b > r + 60;
  });
  int white = test::count_pixels(frame, 700, 1000, [](int r, int g, int b) {
    return r > 225 && g > 225 && b > 225;
  });
  // Thousands of box pixels but only hundreds of text pixels, matching a wide box behind thin
  // glyphs.
  EXPECT_GT(blue, 3000);
  EXPECT_GT(white, 300);
}

// drawtext places no marks and joins no jamo: a title, a site name and subtitles written with
// separate marks or in conjoining jamo are drawn composed, in the graph and the frames of the
// same texts written composed.
TEST_F(ComposeTest, DecomposedTextsAreDrawnComposed) {
  auto audio = dir.path / "vo_9.wav";
  test::make_tone(audio, 2.0);
  struct Drawn {
    std::string graph;
    std::vector<test::Frame> frames;
  };
  // The subtitle file is rewritten before every run, so both compositions read their own captions
  // from vo_9.srt.
  auto compose = [&](const std::string& title, const std::string& subtitle,
                     const std::string& site) {
    test::write_text(dir.path / "vo_9.srt", "1\n00:00:00,000 --> 00:00:01,000\n" + subtitle +
                                                "\n\n2\n00:00:01,000 --> 00:00:02,000\n" +
                                                subtitle + " 2\n");
    const auto out = dir.path / "drawn.mp4";
    auto req = request(audio, out.string());
    req.title = title;
    req.site_url = "https://" + site + "/";
    Recorder recorder;
    const auto outcome = run_compose(recorder.app(), req);
    EXPECT_EQ(outcome.error, "") << outcome.log;
    const std::string mark = "[Lumaframe] ffmpeg filter_complex:\n";
    const std::size_t start = outcome.log.find(mark);
    const std::size_t end = outcome.log.find("[outv]", start);
    EXPECT_NE(end, std::string::npos) << outcome.log;
    // The graph is cut from the dump marker up to the first "[outv]", leaving out the rest of the
    // log, which may differ between runs.
    Drawn drawn{outcome.log.substr(start, end - start), {}};
    // The title card, a subtitle, the site name over the last page, the outro.
    for (double t : {1.0, 2.5, 3.5, 5.0}) drawn.frames.push_back(test::frame_at(out, t, 540, 960));
    return drawn;
  };
  // The same three texts as below, but each umlaut is a base letter plus a combining diaeresis and
  // the Hangul is spelled as conjoining jamo.
  const Drawn written = compose("A\u0308rger im Bu\u0308ro \u1112\u1161\u11AB\u1100\u1173\u11AF",
                                "\u1112\u1161\u11AB\u1100\u1173\u11AF \u110C\u1166\u1106\u1169\u11A8 "
                                "U\u0308ber A\u0308pfel",
                                "shop.example/A\u0308rger");
  const Drawn composed = compose("\u00C4rger im B\u00FCro \uD55C\uAE00",
                                 "\uD55C\uAE00 \uC81C\uBAA9 \u00DCber \u00C4pfel",
                                 "shop.example/\u00C4rger");
  // Identical graphs mean the texts are composed before the graph is written, not while drawing.
  EXPECT_EQ(written.graph, composed.graph);
  // Neither the combining diaeresis nor any of the three jamo checked may survive anywhere in the
  // graph.
  for (const char* mark : {"\u0308", "\u1112", "\u1161", "\u11AB"})
    EXPECT_EQ(written.graph.find(mark), std::string::npos) << written.graph;
  ASSERT_EQ(written.frames.size(), composed.frames.size());
  // Same graph and same inputs should give near-identical frames; 0.5 leaves room only for encoder
  // noise.
  for (std::size_t i = 0; i < written.frames.size(); ++i)
    EXPECT_LT(test::frame_difference(written.frames[i], composed.frames[i]), 0.5) << "frame " << i;
}

// The audio file does not exist, so the encode fails. The given 2.5 s duration keeps the plan
// going without a measured length.
TEST_F(ComposeTest, EncoderFailureReportsAndRemovesTheTemporaryVideo) {
  Recorder recorder;
  auto req = request(dir.path / "missing.wav", (dir.path / "out.mp4").string());
  req.audio_duration = 2.5;
  auto outcome = run_compose(recorder.app(), req);
  EXPECT_THAT(outcome.error, testing::StartsWith("FFmpeg failed: "));
  EXPECT_THAT(outcome.error, HasSubstr("missing.wav"));
  // Three events: planning, encoding at 40%, and a final 100% event carrying the error text
  // itself.
  ASSERT_EQ(recorder.events->size(), 3u);
  EXPECT_EQ((*recorder.events)[2].percent, 100u);
  EXPECT_EQ((*recorder.events)[2].message, outcome.error);
  // The request's duration stands in for the failed measurement: no audio-duration line.
  EXPECT_THAT(outcome.log, testing::Not(HasSubstr("[compose] audio_duration")));
  // Silence detection runs on the missing file as well and reports zero boundaries instead of
  // failing the run.
  EXPECT_THAT(outcome.log, HasSubstr("[silencedetect] found 0 boundaries: []\n"));
  EXPECT_FALSE(fs::exists(temp_video()));
  EXPECT_FALSE(fs::exists(dir.path / "out.mp4"));

  // No duration anywhere: 12.0, written None and 12.00s.
  req.audio_duration.reset();
  // The same recorder is reused, so its events now also hold this run's; they are not checked
  // again.
  outcome = run_compose(recorder.app(), req);
  EXPECT_THAT(outcome.log, HasSubstr("[compose] audio_duration from frontend None \u2014 using "
                                     "measured 12.00s\n"));
}

// "blocker" is a file, so the folder part of the target cannot be made once encoding is done.
TEST_F(ComposeTest, UnwritableOutputKeepsTheTemporaryVideo) {
  auto audio = dir.path / "tone.wav";
  test::make_tone(audio, 0.5);
  test::write_text(dir.path / "blocker", "a file, not a folder");
  Recorder recorder;
  auto target = (dir.path / "blocker" / "out.mp4").string();
  auto req = request(audio, target);
  req.aspect_ratio = "4:5";
  req.audio_duration = 12;
  auto outcome = run_compose(recorder.app(), req);
  // The given 12 s differs from the measured 0.5 s; the line shows the given value as Some(12.0)
  // and the measured one is used.
  EXPECT_THAT(outcome.log, HasSubstr("[compose] audio_duration from frontend Some(12.0) \u2014 "
                                     "using measured 0.50s\n"));
  EXPECT_THAT(outcome.error, testing::StartsWith("Failed to save video to '" + target + "': "));
  EXPECT_THAT(outcome.error, testing::EndsWith(".  Try choosing a different folder (e.g. Desktop)."));
  // Only two events: a save failure sends no 100% event, unlike the encoder failure.
  ASSERT_EQ(recorder.events->size(), 2u);
  // The encoded video is kept so the work is not lost; it still has the 4:5 size, and it is
  // removed here so later tests start without it.
  ASSERT_TRUE(fs::exists(temp_video()));
  test::expect_video_size(temp_video(), "4:5", "1080", "1350");
  fs::remove(temp_video());
}

TEST_F(ComposeTest, EncoderThatCannotStart) {
  auto audio = dir.path / "tone.wav";
  test::make_tone(audio, 0.5);
  auto bin = dir.path / "bin";
  fs::create_directory(bin);
  // An empty folder as the whole PATH, so no ffmpeg can be found.
  test::ScopedEnv path("PATH", bin.string());
  Recorder recorder;
  auto outcome = run_compose(recorder.app(), request(audio, (dir.path / "o.mp4").string()));
  EXPECT_THAT(outcome.error, testing::StartsWith("ffmpeg spawn: "));
  // The failure comes after the 40% encoding event, when the encoder is launched.
  ASSERT_EQ(recorder.events->size(), 2u);
  EXPECT_EQ((*recorder.events)[1].percent, 40u);
  EXPECT_FALSE(fs::exists(temp_video()));
}

// Any aspect text outside the four sizes gives the portrait video, labelled as it is encoded.
TEST_F(ComposeTest, AspectTextsOutsideTheFourSizesGiveThePortraitVideo) {
  auto audio = dir.path / "tone.wav";
  test::make_tone(audio, 0.3);
  for (const std::string aspect : {"", " 16:9", "abc", "0:0", "3:2", "16:9\n"}) {
    auto out = dir.path / "aspect.mp4";
    auto req = request(audio, out.string());
    req.aspect_ratio = aspect;
    auto outcome = run_compose(Recorder().app(), req);
    // The JSON dump makes whitespace and the newline visible in the failure message.
    ASSERT_EQ(outcome.error, "") << "aspect " << nlohmann::json(aspect).dump();
    test::expect_video_size(out, "9:16", "1080", "1920");
  }
}

// A narration of 1,500 cues: its graph is far past what one command-line argument may hold.
TEST_F(ComposeTest, FifteenHundredCuesCompose) {
  auto audio = dir.path / "vo_long.wav";
  test::make_tone(audio, 2.0);
  std::string srt;
  auto stamp = [](int ms) {
    // Room for "00:00:SS,mmm" and its NUL; stamp(1234) gives "00:00:01,234".
    char text[16];
    std::snprintf(text, sizeof text, "00:00:%02d,%03d", ms / 1000, ms % 1000);
    return std::string(text);
  };
  for (int i = 0; i < 1500; ++i)
    srt += std::to_string(i + 1) + "\n" + stamp(i) + " --> " + stamp(i + 1) +
           "\nCue number " + std::to_string(i) + " of a narration that goes on and on\n\n";
  test::write_text(dir.path / "vo_long.srt", srt);
  auto out = dir.path / "long.mp4";
  auto req = request(audio, out.string());
  req.aspect_ratio = "1:1";
  auto outcome = run_compose(Recorder().app(), req);
  ASSERT_EQ(outcome.error, "");
  EXPECT_THAT(outcome.log, HasSubstr("[subtitles] edge-tts srt \u2192 1500 synced cues\n"));
  auto dump = outcome.log.find("[Lumaframe] ffmpeg filter_complex:\n");
  ASSERT_NE(dump, std::string::npos);
  auto graph_end = outcome.log.find("[outv]\n", dump);
  ASSERT_NE(graph_end, std::string::npos);
  // Over 300,000 bytes of graph between the marker and "[outv]".
  EXPECT_GT(graph_end - dump, 300000u);
  test::expect_video_size(out, "1:1", "1080", "1080");
  // The graph file is gone with the encode.
  for (const auto& entry : fs::directory_iterator(temp_dir()))
    EXPECT_THAT(entry.path().filename().string(), testing::Not(HasSubstr("_graph")));
}

// An encoder killed without a word says how it ended.
TEST_F(ComposeTest, KilledEncoderSaysHowItEnded) {
  auto audio = dir.path / "tone.wav";
  test::make_tone(audio, 0.3);
  auto bin = dir.path / "bin";
  fs::create_directory(bin);
  test::write_text(bin / "ffmpeg", "#!/bin/sh\nkill -9 $$\n");
  // owner_all includes execute, so the script can run.
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  // The folder goes first on the search path, so the script shadows the real ffmpeg while other
  // tools stay reachable.
  test::ScopedEnv path("PATH", test::path_with_first(bin));
  auto outcome = run_compose(Recorder().app(), request(audio, (dir.path / "o.mp4").string()));
  EXPECT_EQ(outcome.error, "FFmpeg failed: signal: 9");
  EXPECT_FALSE(fs::exists(dir.path / "o.mp4"));
}

// A NUL in the output path is refused before anything is made, with the whole path shown.
TEST_F(ComposeTest, NulInTheOutputPathIsRefused) {
  // Built with an explicit length of 7 so the NUL and "/x.mp4" stay in the string instead of
  // ending it.
  auto folder = dir.path / "cut";
  Recorder recorder;
  auto req = request(dir.path / "a.wav", folder.string() + std::string("\0/x.mp4", 7));
  auto outcome = run_compose(recorder.app(), req);
  EXPECT_EQ(outcome.error, "Failed to save video to '" + folder.string() +
                               std::string("\0/x.mp4", 7) +
                               "': the path holds a NUL character.  Try choosing a different "
                               "folder (e.g. Desktop).");
  // Refused after the first event only.
  EXPECT_EQ(recorder.events->size(), 1u);
  // Were the path cut at the NUL, the folder "cut" could be made; it must not exist.
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(temp_video()));
}

// The video reaches its path whole or not at all: a full disk and a folder in the way leave the
// old file (or nothing) there and no part file beside it, and say the system's reason.
TEST_F(ComposeTest, SaveIsWholeOrNothingWithTheSystemsReason) {
  // A 16 KiB tmpfs is far too small for the video, so every save into it runs out of space.
  auto audio = dir.path / "tone.wav";
  test::make_tone(audio, 0.5);
  auto small = dir.path / "small";
  fs::create_directory(small);
  // Mounting needs root; otherwise the whole test is skipped.
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  struct Unmount {
    fs::path at;
    // Detaches the mount when the test leaves this scope, even after a failed ASSERT, so the
    // scratch folder can be removed.
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};
  test::write_text(small / "old.mp4", "the earlier video");
  // A folder at the target path makes the save fail with "Is a directory".
  fs::create_directory(dir.path / "taken.mp4");

  const std::tuple<fs::path, std::string> cases[] = {
      {small / "old.mp4", "No space left on device"},
      {small / "new.mp4", "No space left on device"},
      {dir.path / "taken.mp4", "Is a directory"},
  };
  for (const auto& [target, reason] : cases) {
    auto outcome = run_compose(Recorder().app(), request(audio, target.string()));
    EXPECT_EQ(outcome.error, "Failed to save video to '" + target.string() + "': " + reason +
                                 ".  Try choosing a different folder (e.g. Desktop).");
    // Each failed save keeps the encoded video, which is removed so the next case starts without
    // one.
    ASSERT_TRUE(fs::exists(temp_video()));
    fs::remove(temp_video());
  }
  // The earlier file must still hold its old bytes after a failed overwrite.
  EXPECT_TRUE(read_file_bytes(small / "old.mp4") == "the earlier video") << "the old file changed";
  EXPECT_FALSE(fs::exists(small / "new.mp4"));
  EXPECT_TRUE(fs::is_directory(dir.path / "taken.mp4"));
  // A leftover ".part" file in either folder would mean a half-written save was left behind.
  for (const auto& folder : {small, dir.path})
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_THAT(entry.path().filename().string(), testing::Not(HasSubstr(".part")));
}

// Something that is not a regular file at the output path, or a link another user made in a
// sticky shared folder (not followed, whatever the system's setting), is refused before any work
// (nothing measured, nothing encoded) and is left as it was, with what a link points at.
TEST_F(ComposeTest, OutputThatIsNoPlaceForTheVideoIsRefusedBeforeAnyWork) {
  auto audio = dir.path / "tone.wav";
  test::make_tone(audio, 0.3);
  const fs::path fifo = dir.path / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const fs::path shared = dir.path / "shared";
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  const fs::path precious = dir.path / "precious";
  // The link case points at this file; it must keep its bytes.
  test::write_text(precious, "root's own file");
  const char* not_regular = "it is not a regular file";
  struct Case {
    const char* name;
    std::function<bool(const fs::path&)> place;
    const char* reason;
    bool in_shared = false;
  };
  const Case cases[] = {
      {"a FIFO", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0644) == 0; }, not_regular},
      {"a socket", test::make_socket_node, not_regular},
      {"a twin of /dev/full", test::make_full_device, not_regular},
      {"a link to a FIFO", [&](const fs::path& at) { return fs::create_symlink(fifo, at), true; },
       not_regular},
      {"another user's link in a sticky shared folder",
       [&](const fs::path& at) {
         // The link is made even when the ownership change below fails.
         fs::create_symlink(precious, at);
         // Giving the link to uid 65534 makes it another user's link; only root may do that.
         return ::lchown(at.c_str(), 65534, 65534) == 0;
       },
       "it leads through a link another user made in a shared folder", true},
  };
  // A running index gives each case its own target name.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path at = (c.in_shared ? shared : dir.path) / ("out_" + std::to_string(n++) + ".mp4");
    if (!c.place(at)) {
      ASSERT_FALSE(test::running_as_root());
      continue;  // a device node, or a link of another user, needs root
    }
    // lstat, not stat, so a link is compared as itself and not as what it points at.
    struct stat before {}, after {};
    ::lstat(at.c_str(), &before);
    Recorder recorder;
    auto outcome = run_compose(recorder.app(), request(audio, at.string()));
    EXPECT_EQ(outcome.error, "Failed to save video to '" + at.string() + "': " + c.reason +
                                 ".  Try choosing a different folder (e.g. Desktop).");
    // One event and an empty log mean the refusal came before measuring or encoding.
    EXPECT_EQ(recorder.events->size(), 1u);
    EXPECT_EQ(outcome.log, "");
    EXPECT_FALSE(fs::exists(temp_video()));
    // Removed anyway, so a failed expectation does not spread to the next case.
    fs::remove(temp_video());
    ASSERT_EQ(::lstat(at.c_str(), &after), 0);
    // Same type and inode: the node at the path was neither replaced nor recreated.
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
  // The FIFO the link points at must still be a FIFO.
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(read_file_bytes(precious), "root's own file");
}

// A theme colour ffmpeg has no name for still composes, with its grey box behind the captions.
TEST_F(ComposeTest, GreyBrandComposes) {
  auto audio = dir.path / "vo_9.wav";
  test::make_tone(audio, 1.0);
  test::write_text(dir.path / "vo_9.srt",
                   "1\n00:00:00,000 --> 00:00:00,900\nON A GREY BOX\n\n"
                   "2\n00:00:00,900 --> 00:00:01,000\nx\n");
  auto out = dir.path / "grey.mp4";
  auto req = request(audio, out.string());
  req.aspect_ratio = "16:9";
  // "grey" is passed as given rather than as a hex colour.
  req.brand_color = "grey";
  auto outcome = run_compose(Recorder().app(), req);
  ASSERT_EQ(outcome.error, "");
  auto frame = test::frame_at(out, 0.5, 1920, 1080);
  // Pixels within 12 of mid grey in each channel count as box.
  int grey = test::count_pixels(frame, 800, 1000, [](int r, int g, int b) {
    return std::abs(r - 128) < 12 && std::abs(g - 128) < 12 && std::abs(b - 128) < 12;
  });
  EXPECT_GT(grey, 5000);
}

}  // namespace
}  // namespace lf
