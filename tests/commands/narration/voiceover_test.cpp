// The voice-over command with the offline edge-tts stand-in (espeak-ng), its Python-module form,
// and with no speech tool at all.
#include "commands/narration/voiceover.h"
#include "commands/narration/narration_test_support.h"
#include "platform/failure.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include <signal.h>

namespace lf {
namespace {

using test::ScopedEnv;

// The same message answers every failure of both attempts: missing tool, unknown voice, over-long
// argument and hang.
constexpr const char* NOT_FOUND = "edge-tts not found. Install: pip install edge-tts";

// The SRT cue texts, in file order.
std::vector<std::string> cue_texts(const fs::path& srt) {
  std::vector<std::string> texts;
  const std::string content = read_file_bytes(srt);
  static const std::regex cue(R"((\d+)\n(\d\d:\d\d:\d\d,\d\d\d) --> (\d\d:\d\d:\d\d,\d\d\d)\n([^\n]+)\n)");
  for (auto it = std::sregex_iterator(content.begin(), content.end(), cue);
       it != std::sregex_iterator(); ++it)
    texts.push_back((*it)[4]);
  return texts;
}

// Each test gets a private TMPDIR, so the shots folder and its vo_ files start empty. PYTHONPATH
// is emptied so the module form is found only where a test sets it.
class VoiceoverTest : public ::testing::Test {
 protected:
  using Run = test::CommandRun<std::string>;

  // A default SpeechBound is used unless a test passes its own. req and bound are captured by
  // reference for the synchronous run.
  Run run(TtsRequest req, SpeechBound bound = {}) {
    return test::run_command<std::string>(
        [&](AppHandle app) { return generate_voiceover(std::move(app), req, bound); });
  }

  fs::path shots() const { return shots_dir(); }  // in the private folder under TMPDIR
  // The request's output_path is not used for the file name: audio and captions always land at
  // vo_<pid> in the shots folder.
  fs::path mp3() const { return shots() / ("vo_" + process_id_text() + ".mp3"); }
  fs::path srt() const { return shots() / ("vo_" + process_id_text() + ".srt"); }

  // A PATH with the system folders but no edge-tts; python3 there has no edge_tts module.
  static std::string path_without_speech_tool() { return "/usr/bin:/bin"; }

  test::ScratchDir temp_;
  ScopedEnv tmpdir_{"TMPDIR", temp_.path.string()};
  ScopedEnv no_python_path_{"PYTHONPATH", ""};
};

TEST_F(VoiceoverTest, EdgeTtsWritesAudioAndCaptions) {
  ScopedEnv path("PATH", test::path_with_first(test::stand_ins_dir() / "edge-tts"));
  // Each sentence becomes one cue, and the paragraph break also separates cues: this text gives
  // three.
  Run run = this->run({"Still doing it all by hand? Meet Acme Notes.\n\nGet started today.",
                       "en-US-AriaNeural", "/ignored/out.mp3"});
  ASSERT_TRUE(run.value) << run.error.value_or("");
  EXPECT_EQ(*run.value, path_text(mp3()));
  EXPECT_GT(fs::file_size(mp3()), 1000u);
  EXPECT_EQ(cue_texts(srt()), (std::vector<std::string>{"Still doing it all by hand?",
                                                        "Meet Acme Notes.", "Get started today."}));
  const nlohmann::json expected_events = nlohmann::json::parse(R"([
    {"event":"progress","message":"Generating voiceover (en-US-AriaNeural)...","percent":10,"step":"tts"},
    {"event":"progress","message":"Calling edge-tts...","percent":30,"step":"tts"},
    {"event":"progress","message":"Voiceover ready","percent":100,"step":"tts"}])");
  EXPECT_EQ(nlohmann::json(run.payloads), expected_events);
}

TEST_F(VoiceoverTest, TextReachesTheToolAsOneArgument) {
  ScopedEnv path("PATH", test::path_with_first(test::stand_ins_dir() / "edge-tts"));
  // Quotes, $HOME and "--" reach the tool unchanged because the text is one argument, not a shell
  // string. The line ending in a full-width question mark is its own cue.
  Run run = this->run({"Say \"Quoted\" and 'single' $HOME; -- done.\n还在手动一步步操作？", "zh-CN-XiaoxiaoNeural",
                       ""});
  ASSERT_TRUE(run.value) << run.error.value_or("");
  EXPECT_EQ(cue_texts(srt()), (std::vector<std::string>{"Say \"Quoted\" and 'single' $HOME; -- done.",
                                                        "还在手动一步步操作？"}));
}

TEST_F(VoiceoverTest, PythonModuleIsTheSecondAttempt) {
  ScopedEnv path("PATH", path_without_speech_tool());
  ScopedEnv module("PYTHONPATH", (test::stand_ins_dir() / "edge-tts" / "python").string());
  Run run = this->run({"Bonjour à tous.", "fr-FR-DeniseNeural", ""});
  ASSERT_TRUE(run.value) << run.error.value_or("");
  // With no edge-tts on PATH, the first attempt fails. The 50 event announces the module attempt,
  // which then succeeds.
  EXPECT_EQ(run.percents, (std::vector<unsigned>{10, 30, 50, 100}));
  EXPECT_EQ(run.payloads.at(2)["message"], "Falling back to python -m edge_tts...");
  EXPECT_TRUE(fs::exists(mp3()));
  EXPECT_EQ(cue_texts(srt()), std::vector<std::string>{"Bonjour à tous."});
}

TEST_F(VoiceoverTest, NoSpeechToolFailsAndLeavesNoStaleCaptions) {
  fs::create_directories(shots());
  // A captions file left by an earlier run must be removed even though both attempts fail.
  write_file_bytes(srt(), "1\n00:00:00,000 --> 00:00:01,000\nstale\n");
  ScopedEnv path("PATH", path_without_speech_tool());
  Run run = this->run({"Hello there.", "en-US-AriaNeural", ""});
  EXPECT_EQ(run.error, NOT_FOUND);
  // Both attempts fail, so the run ends after the 50 event with no 100 event.
  EXPECT_EQ(run.percents, (std::vector<unsigned>{10, 30, 50}));
  EXPECT_FALSE(fs::exists(srt()));
}

TEST_F(VoiceoverTest, UnknownVoiceFailsBothAttempts) {
  ScopedEnv path("PATH", test::path_with_first(test::stand_ins_dir() / "edge-tts"));
  ScopedEnv module("PYTHONPATH", (test::stand_ins_dir() / "edge-tts" / "python").string());
  Run run = this->run({"Hello there.", "xx-XX-NobodyNeural", ""});
  EXPECT_EQ(run.error, NOT_FOUND);
  EXPECT_EQ(run.percents, (std::vector<unsigned>{10, 30, 50}));
}

// One argument longer than the system allows cannot be started, whichever tool is there.
TEST_F(VoiceoverTest, TextTooLongForACommandLineFailsBothAttempts) {
  ScopedEnv path("PATH", test::path_with_first(test::stand_ins_dir() / "edge-tts"));
  ScopedEnv module("PYTHONPATH", (test::stand_ins_dir() / "edge-tts" / "python").string());
  // 300000 bytes in one argument is too long for a single command-line argument.
  Run run = this->run({std::string(300000, 'a'), "en-US-AriaNeural", ""});
  EXPECT_EQ(run.error, NOT_FOUND);
  EXPECT_EQ(run.percents, (std::vector<unsigned>{10, 30, 50}));
}

TEST_F(VoiceoverTest, ShotsFolderThatCannotBeMadeFailsWithTheSystemText) {
  // A plain file where the shots folder should be makes creating the folder fail with ENOTDIR.
  // Only the 10 event is sent, so the folder is made before any tool runs.
  write_file_bytes(shots(), "a file where the folder should be");
  Run run = this->run({"Hello there.", "en-US-AriaNeural", ""});
  EXPECT_EQ(run.error, std::make_error_code(std::errc::not_a_directory).message());
  EXPECT_EQ(run.percents, (std::vector<unsigned>{10}));
}

TEST_F(VoiceoverTest, HarnessAnswersTheAudioPath) {
  ScopedEnv path("PATH", test::path_with_first(test::stand_ins_dir() / "edge-tts"));
  test::InvokeRun outcome = test::run_invoke(
      "generate_voiceover",
      R"({"req":{"text":"Hello there. How are you?","voice":"en-GB-SoniaNeural","output_path":"x.mp3"}})");
  EXPECT_EQ(outcome.exit_code, 0) << outcome.stderr_text;
  EXPECT_EQ(test::percents_of(outcome), (std::vector<unsigned>{10, 30, 100}));
  ASSERT_EQ(outcome.answer_kind, "ok") << outcome.answer;
  const fs::path audio = nlohmann::json::parse(outcome.answer).get<std::string>();
  EXPECT_EQ(audio.parent_path(), shots());
  EXPECT_TRUE(std::regex_match(audio.filename().string(), std::regex(R"(vo_\d+\.mp3)")));
  EXPECT_TRUE(fs::exists(audio));
  EXPECT_EQ(cue_texts(fs::path(audio).replace_extension("srt")),
            (std::vector<std::string>{"Hello there.", "How are you?"}));
}

TEST_F(VoiceoverTest, HarnessReportsTheMissingTool) {
  ScopedEnv path("PATH", path_without_speech_tool());
  test::InvokeRun outcome = test::run_invoke(
      "generate_voiceover", R"({"req":{"text":"Hello.","voice":"en-US-AriaNeural","output_path":""}})");
  // A failed voice-over exits with 1 and answers the message as a JSON string.
  EXPECT_EQ(outcome.exit_code, 1) << outcome.stderr_text;
  ASSERT_EQ(outcome.answer_kind, "err");
  EXPECT_EQ(nlohmann::json::parse(outcome.answer), NOT_FOUND);
  EXPECT_EQ(test::percents_of(outcome), (std::vector<unsigned>{10, 30, 50}));
}

// A speech tool that never ends: each attempt is cut at its bound with its whole process group
// (the helper it started included), and the next step follows as for a failed attempt.
TEST_F(VoiceoverTest, HangingSpeechToolIsCutAtItsBound) {
  auto bin = temp_.path / "bin";
  fs::create_directories(bin);
  auto pids = temp_.path / "helpers";
  // The script starts a background sleep, records its pid and waits. Killing only the script would
  // leave the sleep running, so the pids let the test check the whole group was cut.
  const std::string hang = "#!/bin/sh\nsleep 300 &\necho $! >> " + pids.string() + "\nwait\n";
  write_file_bytes(bin / "edge-tts", hang);
  fs::permissions(bin / "edge-tts", fs::perms::owner_all);
  // Both runs below use this short bound, so each hanging attempt ends within seconds rather than
  // after the 300 s sleep.
  const SpeechBound short_bound{std::chrono::seconds(2), std::chrono::milliseconds(0)};

  // The module form answers at once (a quick stand-in): the voice-over is made after the first
  // strike.
  {
    // This python3 writes the word "audio" to the file named after --write-media and exits at
    // once. The cut first attempt then counts as an ordinary failure before the 50 event.
    write_file_bytes(bin / "python3",
                     "#!/bin/sh\nwhile [ $# -gt 0 ]; do\n"
                     "  [ \"$1\" = --write-media ] && echo audio > \"$2\"\n  shift\ndone\n");
    fs::permissions(bin / "python3", fs::perms::owner_all);
    ScopedEnv path("PATH", test::path_with_first(bin));
    Run run = this->run({"Hello there.", "en-US-AriaNeural", ""}, short_bound);
    ASSERT_TRUE(run.value) << run.error.value_or("");
    EXPECT_EQ(run.percents, (std::vector<unsigned>{10, 30, 50, 100}));
    EXPECT_TRUE(fs::exists(mp3()));
  }
  // Both forms hang: the missing-tool answer after two strikes.
  {
    // Now both forms hang, and the run fails with the missing-tool message after two cuts.
    write_file_bytes(bin / "python3", hang);
    fs::permissions(bin / "python3", fs::perms::owner_all);
    ScopedEnv path("PATH", test::path_with_first(bin));
    Run run = this->run({"Hello there.", "en-US-AriaNeural", ""}, short_bound);
    EXPECT_EQ(run.error, NOT_FOUND);
    EXPECT_EQ(run.percents, (std::vector<unsigned>{10, 30, 50}));
  }
  // Every helper the attempts started is gone (or only awaits its reaping); the kill may take a
  // moment to land on a busy machine.
  auto still_sleeping = [](const std::string& pid) {
    try {
      std::string stat = read_file_bytes("/proc/" + pid + "/stat");
      return stat.find("(sleep) ") != std::string::npos && stat.find(") Z ") == std::string::npos;
    } catch (const Failure&) {
      return false;
    }
  };
  std::istringstream helpers(read_file_bytes(pids));
  int count = 0;
  for (std::string pid; std::getline(helpers, pid); ++count) {
    // Polls up to 50 × 100 ms = 5 s per helper before failing.
    for (int wait = 0; wait < 50 && still_sleeping(pid); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(still_sleeping(pid)) << "helper " << pid << " still runs";
  }
  // Three helpers: one from edge-tts in the first block, where python3 did not hang, and two in
  // the second, from edge-tts and python3.
  EXPECT_EQ(count, 3);
}

}  // namespace
}  // namespace lf
