/*
 * Covers the subtitle timing code: parsing SRT timestamps and files, reading silence starts from
 * an ffmpeg log, fitting texts between silences, and choosing among these. select_cues prefers an
 * SRT beside the audio holding two or more cues, then silences found by ffmpeg's silencedetect,
 * then an even spread over the duration. The tests check each stage with small inputs and worked
 * times, and the chooser by its cues and its stderr lines. Timed cues are compared to within 1e-9
 * s by expect_cues.
 */
#include "commands/composition/cues.h"

#include "support/test_env.h"
#include "platform/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace lf {
namespace {

using ::testing::HasSubstr;

// Only the text of each Subtitle matters here; the first field is always 0.
std::vector<Subtitle> subtitles(std::initializer_list<const char*> texts) {
  std::vector<Subtitle> out;
  for (const char* t : texts) out.push_back({0, t});
  return out;
}

// The count is asserted first so the loop never indexes past either list.
void expect_cues(const std::vector<TimedCue>& cues,
                 const std::vector<std::tuple<std::string, double, double>>& expected) {
  ASSERT_EQ(cues.size(), expected.size());
  for (std::size_t i = 0; i < cues.size(); ++i) {
    EXPECT_EQ(cues[i].text, std::get<0>(expected[i])) << i;
    EXPECT_NEAR(cues[i].start, std::get<1>(expected[i]), 1e-9) << i;
    EXPECT_NEAR(cues[i].end, std::get<2>(expected[i]), 1e-9) << i;
  }
}

// Binary mode writes line ends exactly as given, which the CR and CRLF cases rely on.
void write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ParseSrtTime, Table) {
  // 01:02:03.250 is 3600 + 120 + 3 + 0.25 = 3723.25. " 00:00:01,5 " is trimmed and ,5 read as 5
  // ms, giving 1.005. A fraction that is not digits is ignored, giving 1.0.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"00:00:01,500", 1.5},   {"01:02:03.250", 3723.25}, {"02:03,000", 123.0},
      {"00:00:07", 7.0},       {"1.5", std::nullopt},     {" 00:00:01,5 ", 1.005},
      {"00:00:01,xx", 1.0},    {"1:2:3:4", std::nullopt}, {"aa:00:01,000", std::nullopt},
      {"", std::nullopt},
  };
  // Presence is compared first; the value is checked only when both have one.
  for (auto [text, expected] : cases) {
    auto got = parse_srt_time(text);
    ASSERT_EQ(got.has_value(), expected.has_value()) << text;
    if (got) {
      EXPECT_NEAR(*got, *expected, 1e-9) << text;
    }
  }
}

TEST(ReadSrt, LineEndsAndByteOrderMarkGiveTheSameCues) {
  test::ScratchDir dir;
  // The file mixes kept and dropped cues. A cue without a number is kept. A cue past D = 10 is cut
  // to end at 10, one starting at 10 is dropped, and one ending at 0 is dropped. A cue with no
  // text is dropped. An unreadable end gives start + 0.2, and the 0.1 s cue is stretched to 0.2 s.
  const std::string plain =
      "1\n00:00:00,100 --> 00:00:02,000\nHello\nthere\n\n"
      "00:00:02,500 --> 00:00:04,000\nNo number\n\n\n\n"
      "3\n00:00:09,000 --> 00:00:12,000\nPast the end\n\n"
      "4\n00:00:10,000 --> 00:00:11,000\nStarts at D\n\n"
      "5\n00:00:05,000 --> 00:00:00,000\nEnds at zero\n\n"
      "6\n00:00:06,000 --> 00:00:07,000\n\n"
      "7\n00:00:07,000 --> garbage\nUnreadable end\n\n"
      "8\n00:00:08,000 --> 00:00:08,100\nShort\n";
  const std::vector<std::tuple<std::string, double, double>> expected = {
      {"Hello there", 0.1, 2.0},   {"No number", 2.5, 4.0}, {"Past the end", 9.0, 10.0},
      {"Unreadable end", 7.0, 7.2}, {"Short", 8.0, 8.2}};
  std::string crlf, cr;
  for (char c : plain) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
  }
  // Two byte order marks before the CRLF text must both be ignored.
  for (const auto& text : {plain, "\xEF\xBB\xBF\xEF\xBB\xBF" + crlf, cr}) {
    write(dir.path / "vo.srt", text);
    auto cues = read_srt(dir.path / "vo.srt", 10.0);
    ASSERT_TRUE(cues);
    expect_cues(*cues, expected);
  }
}

TEST(ReadSrt, UnusableFilesGiveNone) {
  test::ScratchDir dir;
  EXPECT_FALSE(read_srt(dir.path / "missing.srt", 10));
  // The byte 0xFF is not valid UTF-8, so the whole file is refused.
  write(dir.path / "bad.srt", "1\n00:00:00,100 --> 00:00:02,000\nbad \xFF byte\n");
  EXPECT_FALSE(read_srt(dir.path / "bad.srt", 10));
  write(dir.path / "empty.srt", "1\nno times here\n");
  EXPECT_FALSE(read_srt(dir.path / "empty.srt", 10));
}

TEST(SilenceStarts, ReadsTheSilenceLines) {
  const std::string log =
      "Input #0, mp3\n"
      "[silencedetect @ 0x55] silence_start: 3.0123\r\n"
      "[silencedetect @ 0x55] silence_end: 4.5 | silence_duration: 1.48\n"
      "[silencedetect @ 0x55] silence_start: -0.002\n"
      "size=N/A time=00:00:10.00\n"
      "42\n"
      "[silencedetect @ 0x55] silence_start: 7";
  // The readings must come out in log order, with negative values and values without a fraction
  // kept as written.
  EXPECT_EQ(silence_starts(log), (std::vector<double>{3.0123, -0.002, 42, 7}));
  EXPECT_TRUE(silence_starts("").empty());
}

TEST(TimeCues, SingleSilenceAlignedAndEven) {
  // D = 0.4 with both silences past it, for a single text.
  expect_cues(time_cues(subtitles({"only"}), 0.4, std::vector<double>{1, 2}),
              {{"only", 0.1, 0.5}});
  // Here the cut is at 3; each cue keeps 0.15 s away from the cut and from 0 and D, giving
  // 0.15-2.85 and 3.15-9.85.
  expect_cues(time_cues(subtitles({"a", "b"}), 10, std::vector<double>{3.0, 7.0}),
              {{"a", 0.15, 2.85}, {"b", 3.15, 9.85}});
  expect_cues(time_cues(subtitles({"a", "b", "c"}), 10, std::nullopt),
              {{"a", 0.5, 3.2}, {"b", 3.5, 6.2}, {"c", 6.5, 9.2}});
  // One silence for three texts gives the same result as none at all.
  expect_cues(time_cues(subtitles({"a", "b", "c"}), 10, std::vector<double>{4}),
              {{"a", 0.5, 3.2}, {"b", 3.5, 6.2}, {"c", 6.5, 9.2}});
  // A silence at 0 becomes a cut at 0.2; with D = 0.3 the upper bound D - 0.2 wins.
  auto at_zero = time_cues(subtitles({"a", "b"}), 10, std::vector<double>{0});
  EXPECT_NEAR(at_zero[1].start, 0.35, 1e-9);
  expect_cues(time_cues(subtitles({"a", "b"}), 0.3, std::vector<double>{0}),
              {{"a", 0, 0.3}, {"b", 0, 0.3}});
  EXPECT_TRUE(time_cues({}, 10, std::nullopt).empty());
  // Ranges are written as start-end with two decimals.
  EXPECT_EQ(format_time_ranges(time_cues(subtitles({"a", "b"}), 10, std::vector<double>{3, 7})),
            (std::vector<std::string>{"0.15-2.85", "3.15-9.85"}));
}

// The SRT is found by the audio's stem, vo_1.mp3 to vo_1.srt, and its two cues replace the three
// given texts. The audio itself need not exist.
TEST(SelectCues, CaptionsBesideTheAudioWinWithTwoOrMoreCues) {
  test::ScratchDir dir;
  auto audio = (dir.path / "vo_1.mp3").string();
  write(dir.path / "vo_1.srt",
        "1\n00:00:00,000 --> 00:00:01,000\nOne\n\n2\n00:00:01,000 --> 00:00:02,000\nTwo\n");
  testing::internal::CaptureStderr();
  auto cues = test::run_task(select_cues(audio, subtitles({"x", "y", "z"}), 5));
  auto log = testing::internal::GetCapturedStderr();
  expect_cues(cues, {{"One", 0, 1}, {"Two", 1, 2}});
  EXPECT_EQ(log, "[subtitles] edge-tts srt \u2192 2 synced cues\n");
}

TEST(SelectCues, OneCaptionCueFallsBackToTheSilenceDetector) {
  test::ScratchDir dir;
  // 1 s tone, 1 s silence, 1 s tone: one pause starting near 1.0 s.
  auto audio = dir.path / "vo_2.wav";
  // 3 s at 16 kHz: a 440 Hz tone, silent between 1 and 2 s.
  auto made = test::run_task(run_process(
      "ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                 "aevalsrc='if(between(t,1,2),0,0.5*sin(2*PI*440*t))':d=3:s=16000",
                 audio.string()}));
  ASSERT_TRUE(made.succeeded()) << made.err;
  write(dir.path / "vo_2.srt", "1\n00:00:00,000 --> 00:00:01,000\nOnly one\n");
  testing::internal::CaptureStderr();
  auto cues = test::run_task(select_cues(audio.string(), subtitles({"first", "second"}), 3.0));
  auto log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(cues.size(), 2u);
  EXPECT_NEAR(cues[0].start, 0.15, 1e-9);
  // The pause starts near 1.0 s, so the second cue starts about 0.15 s after it and ends at 3.0 -
  // 0.15.
  EXPECT_NEAR(cues[1].start, 1.15, 0.05);
  EXPECT_NEAR(cues[1].end, 2.85, 1e-9);
  EXPECT_THAT(log, HasSubstr("[silencedetect] found 1 boundaries: [1."));
  EXPECT_THAT(log, HasSubstr("[subtitles] silence-aligned: [\"0.15-"));
}

TEST(SelectCues, DetectorFailuresSpreadTheTextsEvenly) {
  test::ScratchDir dir;
  testing::internal::CaptureStderr();
  auto cues = test::run_task(
      select_cues((dir.path / "missing.mp3").string(), subtitles({"a", "b", "c"}), 10));
  auto log = testing::internal::GetCapturedStderr();
  // A missing file gives no silences, so the texts are spread exactly as time_cues spreads them
  // with none.
  expect_cues(cues, {{"a", 0.5, 3.2}, {"b", 3.5, 6.2}, {"c", 6.5, 9.2}});
  EXPECT_EQ(log, "[silencedetect] found 0 boundaries: []\n");

  // With PATH set to the scratch folder, ffmpeg cannot be launched at all.
  test::ScopedEnv no_path("PATH", dir.path.string());
  testing::internal::CaptureStderr();
  auto none = test::run_task(select_cues((dir.path / "missing.mp3").string(), {}, 10));
  log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(none.empty());
  EXPECT_THAT(log, HasSubstr("[silencedetect] spawn err: "));
}

}  // namespace
}  // namespace lf
