// What runs that have ended left in the private folders goes at the next start of the program
// (here the command harness, which starts as the window program does); what a running program
// uses stays, and a fallback private folder goes when the program that made it ends.
#include "platform/process.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace lf {
namespace {

using test::ScratchDir;
namespace fs = std::filesystem;

std::string own_name() { return "lumaframe-" + std::to_string(::geteuid()); }

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A shared temporary folder like /tmp, holding our private folder.
struct SharedTemp {
  ScratchDir scratch;
  fs::path tmp = scratch.path / "tmp";
  fs::path own = tmp / own_name();
  SharedTemp() {
    fs::create_directories(own);
    ::chmod(tmp.c_str(), 01777);
    ::chmod(own.c_str(), 0700);
  }
  test::InvokeRun invoke(const std::string& command, const nlohmann::json& args,
                         const std::string& path = "/usr/bin:/bin") const {
    return test::run_invoke(command, args.dump(), {"TMPDIR=" + tmp.string(), "PATH=" + path});
  }
  // The fallback private folders (`lumaframe-<uid>-XXXXXX`) in the shared folder.
  std::vector<fs::path> fallback_folders() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(tmp))
      if (entry.path().filename().string().starts_with(own_name() + "-"))
        found.push_back(entry.path());
    return found;
  }
};

struct Planted {
  std::string path;  // under the shared temporary folder
  bool folder;
  bool swept;
  bool foreign = false;  // owned by another user (planted only as root)
};

TEST(ProgramStart, RemovesOnlyWhatEndedRunsLeftInOurFolders) {
  SharedTemp shared;
  const std::string ended = std::to_string(test::ended_process_id());
  const std::string other_ended = std::to_string(test::ended_process_id());
  const std::string running = std::to_string(::getpid());
  const std::string own = own_name() + "/";
  const std::string shots = own + "lumaframe_shots/";
  const std::vector<Planted> planted = {
      // A killed compose's encode and graph, a thumbnail, half-written files, browser folders.
      {own + "lumaframe_tmp_" + ended + ".mp4", false, true},
      {own + "lumaframe_tmp_" + ended + "_graph.txt", false, true},
      {own + "lmf_vision_" + ended + ".jpg", false, true},
      {own + ".lumaframe-" + ended + "-0.part", false, true},
      {shots + ".lumaframe-" + ended + "-3.part", false, true},
      {own + "browser_run_" + ended + "_0", true, true},
      {own + "lumaframe_cdp_" + ended, true, true},
      // The same names of a running program.
      {own + "lumaframe_tmp_" + running + ".mp4", false, false},
      {own + "lumaframe_tmp_" + running + "_graph.txt", false, false},
      {own + "lmf_vision_" + running + ".jpg", false, false},
      {own + ".lumaframe-" + running + "-0.part", false, false},
      {shots + ".lumaframe-" + running + "-3.part", false, false},
      {own + "browser_run_" + running + "_0", true, false},
      {own + "lumaframe_cdp_" + running, true, false},
      // Voice-overs are kept across starts; names we do not make are not ours to remove.
      {shots + "vo_" + ended + ".mp3", false, false},
      {shots + "vo_" + ended + ".srt", false, false},
      {shots + "full_page.png", false, false},
      {own + "lumaframe_tmp_" + ended + ".mov", false, false},
      {own + "lumaframe_tmp_" + ended + "x.mp4", false, false},
      // Fallback private folders: of an ended run, of a running one, of no known run.
      {own_name() + "-Ended1/lumaframe_pid_" + ended, false, true},
      {own_name() + "-Ended1/lumaframe_shots/full_page.png", false, true},
      {own_name() + "-Runs01/lumaframe_pid_" + running, false, false},
      {own_name() + "-Runs01/lumaframe_shots/full_page.png", false, false},
      {own_name() + "-NoMark/lumaframe_shots/full_page.png", false, false},
      // Another user's files are never ours, whatever their names say.
      {own + "lumaframe_tmp_" + other_ended + ".mp4", false, false, true},
      {own_name() + "-Other1/lumaframe_pid_" + other_ended, false, false, true},
  };
  for (const auto& p : planted) {
    if (p.foreign && !test::running_as_root()) continue;
    const fs::path at = shared.tmp / p.path;
    if (p.folder)
      fs::create_directories(at / "tmp");
    else
      write_text(at, "left behind");
    if (p.foreign) {
      ::lchown(at.c_str(), 4242, 4242);
      if (at.parent_path() != shared.own) ::lchown(at.parent_path().c_str(), 4242, 4242);
    }
  }
  // A link named like a fallback folder leads to an ended run's folder elsewhere: not followed.
  write_text(shared.scratch.path / "elsewhere" / ("lumaframe_pid_" + ended), "");
  fs::create_directory_symlink(shared.scratch.path / "elsewhere",
                               shared.tmp / (own_name() + "-Link01"));

  const test::InvokeRun run = shared.invoke("get_temp_dir", nlohmann::json::object());
  ASSERT_EQ(run.answer_kind, "ok") << run.stderr_text;
  EXPECT_EQ(nlohmann::json::parse(run.answer), shared.own.string());

  for (const auto& p : planted) {
    if (p.foreign && !test::running_as_root()) continue;
    EXPECT_EQ(fs::exists(fs::symlink_status(shared.tmp / p.path)), !p.swept) << p.path;
  }
  EXPECT_FALSE(fs::exists(shared.tmp / (own_name() + "-Ended1")));
  EXPECT_TRUE(fs::is_symlink(shared.tmp / (own_name() + "-Link01")));
  EXPECT_TRUE(fs::exists(shared.scratch.path / "elsewhere" / ("lumaframe_pid_" + ended)));
}

// A long narration keeps the encoder busy long enough to kill the program during the encode.
nlohmann::json long_compose_request(const fs::path& scratch) {
  const fs::path shot = scratch / "page.png";
  const fs::path audio = scratch / "voice.wav";
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-f", "lavfi", "-i", "testsrc2=s=640x2000", "-frames:v", "1", shot.string()},
           {"-f", "lavfi", "-i", "sine=frequency=440:duration=300", audio.string()}}) {
    std::vector<std::string> line = {"-y", "-v", "error"};
    line.insert(line.end(), args.begin(), args.end());
    EXPECT_TRUE(test::run_task(run_process("ffmpeg", line)).succeeded());
  }
  return {{"req",
           {{"screenshot_paths", {shot.string()}},
            {"audio_path", audio.string()},
            {"output_path", (scratch / "out.mp4").string()},
            {"subtitles", {{{"start", 0}, {"text", "First"}}, {{"start", 1}, {"text", "Second"}}}},
            {"title", "A page"}}}};
}

// Waits (well past any healthy run) until `path` exists.
bool appears(const fs::path& path) {
  for (int i = 0; i < 6000; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(ProgramStart, RemovesTheEncodeAndGraphOfAComposeThatWasKilled) {
  SharedTemp shared;
  const nlohmann::json args = long_compose_request(shared.scratch.path);
  ChildProcess harness = ChildProcess::start(
      "env",
      {"TMPDIR=" + shared.tmp.string(), "PATH=/usr/bin:/bin", test::invoke_path().string(),
       "compose_video", args.dump()},
      Output::discard);
  const std::string pid = std::to_string(harness.pid());
  const fs::path video = shared.own / ("lumaframe_tmp_" + pid + ".mp4");
  const fs::path graph = shared.own / ("lumaframe_tmp_" + pid + "_graph.txt");
  ASSERT_TRUE(appears(video)) << "the encode never began";
  harness.kill();
  test::run_task(harness.wait());
  ASSERT_TRUE(fs::exists(video));
  ASSERT_TRUE(fs::exists(graph));

  const test::InvokeRun next = shared.invoke("get_temp_dir", nlohmann::json::object());
  ASSERT_EQ(next.answer_kind, "ok") << next.stderr_text;
  EXPECT_FALSE(fs::exists(video));
  EXPECT_FALSE(fs::exists(graph));
}

TEST(ProgramEnd, RemovesTheFallbackFolderItMadeAndTheNextStartThatOfAKilledRun) {
  SharedTemp shared;
  ::chmod(shared.own.c_str(), 0777);  // not private: every run makes a fallback folder
  // A browser that stays in its DOM dump until the run is killed.
  const fs::path bin = shared.scratch.path / "stuck";
  const fs::path started = shared.scratch.path / "started";
  write_text(bin / "microsoft-edge",
             "#!/bin/sh\ntouch '" + started.string() + "'\nexec sleep 120\n");
  ::chmod((bin / "microsoft-edge").c_str(), 0755);

  const test::InvokeRun run = shared.invoke("get_temp_dir", nlohmann::json::object());
  ASSERT_EQ(run.answer_kind, "ok") << run.stderr_text;
  const fs::path used = nlohmann::json::parse(run.answer).get<std::string>();
  EXPECT_EQ(used.parent_path(), shared.tmp);
  EXPECT_NE(used, shared.own);
  EXPECT_EQ(shared.fallback_folders(), std::vector<fs::path>{}) << "left " << used;

  ChildProcess killed = ChildProcess::start(
      "env",
      {"TMPDIR=" + shared.tmp.string(), "PATH=" + bin.string() + ":/usr/bin:/bin",
       test::invoke_path().string(), "crawl_url", R"({"url":"http://127.0.0.1:9/","lang":"en"})"},
      Output::discard);
  ASSERT_TRUE(appears(started)) << "the crawl never reached its browser";
  killed.kill();
  test::run_task(killed.wait());
  ASSERT_EQ(shared.fallback_folders().size(), 1u);

  const test::InvokeRun next = shared.invoke("get_temp_dir", nlohmann::json::object());
  ASSERT_EQ(next.answer_kind, "ok") << next.stderr_text;
  EXPECT_EQ(shared.fallback_folders(), std::vector<fs::path>{});
}

}  // namespace
}  // namespace lf
