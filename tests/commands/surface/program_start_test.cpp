// What runs that have ended left in the private folders goes at the next start of the program
// (here the command harness, which starts as the window program does); what a running program
// uses stays, and what a run made in its fallback private folder goes when it ends. Only names
// we give go, and a folder only when that leaves it empty.
#include "commands/surface/folders.h"
#include "commands/surface/program_run.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/lock_holder.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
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

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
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

enum class Kind { file, folder, link };

struct Planted {
  std::string path;  // under the shared temporary folder (or absolute)
  Kind kind;
  bool swept;
  bool held = false;     // locked by a live run (of this pid namespace or another)
  bool foreign = false;  // owned by another user (planted only as root)
};

// A run is over when nothing holds its mark (`lumaframe_pid_<pid>` in the folder its files are
// in); a partial write and a browser's short folder are held themselves. Only names we give go,
// and a fallback folder only when nothing else is left in it.
TEST(ProgramStart, RemovesOnlyWhatEndedRunsLeftInOurFolders) {
  SharedTemp shared;
  auto ended_id = [] { return std::to_string(test::ended_process_id()); };
  // An ended run; a live one in another pid namespace (its id is unknown here); one running here;
  // one that left no mark.
  const std::string ended = ended_id(), elsewhere = ended_id(), unknown = ended_id();
  const std::string running = std::to_string(::getpid());
  const std::string other_ended = ended_id(), linked_mark = ended_id();
  const std::string fallback_ended = ended_id(), fallback_video = ended_id(),
                    fallback_output = ended_id();
  const std::string own = own_name() + "/";
  const std::string shots = own + "lumaframe_shots/";
  const std::string browser_tmp = "/tmp/lumaframe-" + std::to_string(::geteuid()) + "-b";
  const std::vector<Planted> planted = {
      // A killed compose's encode and graph, a thumbnail, half-written files, browser folders,
      // the run's mark; a link in our name goes itself, never what it points at.
      {own + "lumaframe_tmp_" + ended + ".mp4", Kind::file, true},
      {own + "lumaframe_tmp_" + ended + "_graph.txt", Kind::file, true},
      {own + "lmf_vision_" + ended + ".jpg", Kind::file, true},
      {own + ".lumaframe-" + ended + "-0.part", Kind::file, true},
      {shots + ".lumaframe-" + ended + "-3.part", Kind::file, true},
      {own + "browser_run_" + ended + "_0", Kind::folder, true},
      {own + "browser_run_" + ended + "_1", Kind::link, true},
      {own + "lumaframe_cdp_" + ended, Kind::folder, true},
      {browser_tmp + ended + "_Ended1", Kind::folder, true},
      {own + "lumaframe_pid_" + ended, Kind::file, true},
      // The same names of a live run in another pid namespace, and of one running here.
      {own + "lumaframe_pid_" + elsewhere, Kind::file, false, true},
      {own + "lumaframe_tmp_" + elsewhere + ".mp4", Kind::file, false},
      {own + "lumaframe_tmp_" + elsewhere + "_graph.txt", Kind::file, false},
      {own + "lmf_vision_" + elsewhere + ".jpg", Kind::file, false},
      {own + ".lumaframe-" + elsewhere + "-0.part", Kind::file, false, true},
      {shots + ".lumaframe-" + elsewhere + "-3.part", Kind::file, false, true},
      {own + "browser_run_" + elsewhere + "_0", Kind::folder, false},
      {own + "lumaframe_cdp_" + elsewhere, Kind::folder, false},
      {browser_tmp + elsewhere + "_Lives1", Kind::folder, false, true},
      {own + "lumaframe_pid_" + running, Kind::file, false, true},
      {own + "lumaframe_tmp_" + running + ".mp4", Kind::file, false},
      {own + ".lumaframe-" + running + "-0.part", Kind::file, false, true},
      {own + "browser_run_" + running + "_0", Kind::folder, false},
      // A run that left no mark (or a link in its place) is not known to be over.
      {own + "lumaframe_tmp_" + unknown + ".mp4", Kind::file, false},
      {own + "browser_run_" + unknown + "_0", Kind::folder, false},
      {own + "lumaframe_pid_" + linked_mark, Kind::link, false},
      {own + "lmf_vision_" + linked_mark + ".jpg", Kind::file, false},
      // Voice-overs are kept across starts; names we do not make are not ours to remove.
      {shots + "vo_" + ended + ".mp3", Kind::file, false},
      {shots + "vo_" + ended + ".srt", Kind::file, false},
      {shots + "full_page.png", Kind::file, false},
      {own + "lumaframe_tmp_" + ended + ".mov", Kind::file, false},
      {own + "lumaframe_tmp_" + ended + "x.mp4", Kind::file, false},
      {own + ".lumaframe-" + ended + "-1.part.mp4", Kind::file, false},
      {own + ".lumaframe-" + ended + "-2.part", Kind::folder, false},
      {own + ".lumaframe-" + ended + "-4.part", Kind::link, false},
      // Fallback private folders. One that held only what an ended run made goes whole; one that
      // holds the user's video in the output folder's fallback, or any file not named by us,
      // stays with those; the output folder itself stays even empty.
      {own_name() + "-Ended1", Kind::folder, true},
      {own_name() + "-Ended1/lumaframe_pid_" + fallback_ended, Kind::file, true},
      {own_name() + "-Ended1/lumaframe_tmp_" + fallback_ended + ".mp4", Kind::file, true},
      {own_name() + "-Ended1/browser_run_" + fallback_ended + "_0", Kind::folder, true},
      {own_name() + "-Ended1/lumaframe_shots/.lumaframe-" + fallback_ended + "-0.part",
       Kind::file, true},
      {own_name() + "-Video1", Kind::folder, false},
      {own_name() + "-Video1/lumaframe_pid_" + fallback_video, Kind::file, true},
      {own_name() + "-Video1/lumaframe_tmp_" + fallback_video + "_graph.txt", Kind::file, true},
      {own_name() + "-Video1/lumaframe_shots/.lumaframe-" + fallback_video + "-1.part",
       Kind::file, true},
      {own_name() + "-Video1/lumaframe_shots/full_page.png", Kind::file, false},
      {own_name() + "-Video1/Lumaframe/video.mp4", Kind::file, false},
      {own_name() + "-Video1/notes.txt", Kind::file, false},
      {own_name() + "-Video1/photos", Kind::folder, false},
      {own_name() + "-Empty1/lumaframe_pid_" + fallback_output, Kind::file, true},
      {own_name() + "-Empty1/Lumaframe", Kind::folder, false},
      {own_name() + "-Runs01/lumaframe_pid_" + elsewhere, Kind::file, false, true},
      {own_name() + "-Runs01/lumaframe_tmp_" + elsewhere + ".mp4", Kind::file, false},
      {own_name() + "-NoMark/lumaframe_tmp_" + ended + ".mp4", Kind::file, false},
      {own_name() + "-NoMark/lumaframe_shots/full_page.png", Kind::file, false},
      // Another user's files are never ours, whatever their names say.
      {own + "lumaframe_pid_" + other_ended, Kind::file, true},
      {own + "lumaframe_tmp_" + other_ended + ".mp4", Kind::file, false, false, true},
      {own + ".lumaframe-" + other_ended + "-0.part", Kind::file, false, false, true},
      {own_name() + "-Other1/lumaframe_pid_" + other_ended, Kind::file, false, false, true},
  };
  // What links in our names point at: the user's own.
  const fs::path users = shared.scratch.path / "users";
  write_text(users / "kept.txt", "the user's");
  auto plant = [&](const Planted& p, const fs::path& at) {
    fs::create_directories(at.parent_path());
    if (p.kind == Kind::folder)
      fs::create_directories(at);
    else if (p.kind == Kind::link)
      fs::create_symlink(p.path.ends_with(".part") || p.path.find("_pid_") != std::string::npos
                             ? users / "kept.txt"
                             : users,
                         at);
    else
      write_text(at, "left behind");
  };
  std::vector<fs::path> to_hold;
  std::vector<const Planted*> held;
  for (const auto& p : planted) {
    if (p.foreign && !test::running_as_root()) continue;
    const fs::path at = shared.tmp / p.path;
    plant(p, at);
    if (p.held) {
      to_hold.push_back(at);
      held.push_back(&p);
    }
    if (p.foreign) {
      ::lchown(at.c_str(), 4242, 4242);
      if (at.parent_path() != shared.own) ::lchown(at.parent_path().c_str(), 4242, 4242);
    }
  }
  // A link named like a fallback folder leads to an ended run's folder elsewhere: not followed.
  write_text(shared.scratch.path / "elsewhere" / ("lumaframe_pid_" + ended), "");
  fs::create_directory_symlink(shared.scratch.path / "elsewhere",
                               shared.tmp / (own_name() + "-Link01"));

  test::InvokeRun run;
  {
    // The rows in the real /tmp are seen by every run's start: one of another test may sweep a
    // folder there in the moment before it is locked, as it would a killed run's. Planted again.
    std::optional<test::LockHolder> live;
    for (int attempt = 0; attempt < 50; ++attempt) {
      live.emplace(to_hold);
      if (live->holding &&
          std::all_of(to_hold.begin(), to_hold.end(), [](const fs::path& at) { return fs::exists(at); }))
        break;
      live.reset();
      for (std::size_t i = 0; i < held.size(); ++i)
        if (!fs::exists(fs::symlink_status(to_hold[i]))) plant(*held[i], to_hold[i]);
    }
    ASSERT_TRUE(live && live->holding);
    run = shared.invoke("get_temp_dir", nlohmann::json::object());
  }
  ASSERT_EQ(run.answer_kind, "ok") << run.stderr_text;
  EXPECT_EQ(nlohmann::json::parse(run.answer), shared.own.string());

  for (const auto& p : planted) {
    if (p.foreign && !test::running_as_root()) continue;
    EXPECT_EQ(fs::exists(fs::symlink_status(shared.tmp / p.path)), !p.swept) << p.path;
  }
  EXPECT_TRUE(fs::is_symlink(shared.tmp / (own_name() + "-Link01")));
  EXPECT_TRUE(fs::exists(shared.scratch.path / "elsewhere" / ("lumaframe_pid_" + ended)));
  EXPECT_EQ(read_text(users / "kept.txt"), "the user's");
  std::error_code ignored;
  fs::remove_all(browser_tmp + ended + "_Ended1", ignored);
  fs::remove_all(browser_tmp + elsewhere + "_Lives1", ignored);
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

// A compose run of the harness that is encoding a long narration in the shared folder.
struct LongEncode {
  ChildProcess harness;
  fs::path video;  // its temporary encode and graph
  fs::path graph;
};

LongEncode start_long_encode(const SharedTemp& shared) {
  const nlohmann::json args = long_compose_request(shared.scratch.path);
  ChildProcess harness = ChildProcess::start(
      "env",
      {"TMPDIR=" + shared.tmp.string(), "PATH=/usr/bin:/bin", test::invoke_path().string(),
       "compose_video", args.dump()},
      Output::discard);
  const std::string pid = std::to_string(harness.pid());
  LongEncode encode{std::move(harness), shared.own / ("lumaframe_tmp_" + pid + ".mp4"),
                    shared.own / ("lumaframe_tmp_" + pid + "_graph.txt")};
  EXPECT_TRUE(appears(encode.video)) << "the encode never began";
  return encode;
}

TEST(ProgramStart, RemovesTheEncodeAndGraphOfAComposeThatWasKilled) {
  SharedTemp shared;
  LongEncode encode = start_long_encode(shared);
  encode.harness.kill();
  test::run_task(encode.harness.wait());
  ASSERT_TRUE(fs::exists(encode.video));
  ASSERT_TRUE(fs::exists(encode.graph));

  const test::InvokeRun next = shared.invoke("get_temp_dir", nlohmann::json::object());
  ASSERT_EQ(next.answer_kind, "ok") << next.stderr_text;
  EXPECT_FALSE(fs::exists(encode.video));
  EXPECT_FALSE(fs::exists(encode.graph));
}

// Two runs of one user share the temporary folder but not a pid namespace (a container or a
// sandbox with /tmp bound in): the start of one leaves the other's encode alone.
TEST(ProgramStart, LeavesTheEncodeOfARunInAnotherPidNamespace) {
  const std::vector<std::string> own_namespace = {"unshare", "--pid", "--fork", "--mount-proc"};
  {
    std::vector<std::string> probe(own_namespace.begin() + 1, own_namespace.end());
    probe.push_back("true");
    if (!test::run_task(run_process(own_namespace.front(), probe)).succeeded())
      GTEST_SKIP() << "no pid namespace can be made here";
  }
  SharedTemp shared;
  LongEncode encode = start_long_encode(shared);
  ASSERT_TRUE(fs::exists(encode.video));

  const test::InvokeRun other = test::run_invoke_through(
      own_namespace, "get_temp_dir", "{}", {"TMPDIR=" + shared.tmp.string(), "PATH=/usr/bin:/bin"},
      std::chrono::minutes(5));
  ASSERT_EQ(other.answer_kind, "ok") << other.stderr_text;
  EXPECT_TRUE(fs::exists(encode.video));
  EXPECT_TRUE(fs::exists(encode.graph));
  encode.harness.kill();
  test::run_task(encode.harness.wait());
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


// Where the user's own folder cannot be used and our temporary folder is a fallback one, the
// output folder lies inside it: a video saved there outlives the program and later starts.
TEST(ProgramEnd, KeepsAVideoSavedInTheOutputFoldersFallback) {
  SharedTemp shared;
  ::chmod(shared.own.c_str(), 0777);  // not private: the run makes a fallback folder
  const fs::path encoded = shared.scratch.path / "encoded.mp4";
  write_text(encoded, "the video");
  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  // The window program's run in one process: its start, the page's two calls, its end.
  const pid_t program = ::fork();
  if (program == 0) {
    ::close(answer[0]);
    ::setenv("TMPDIR", shared.tmp.c_str(), 1);
    ::unsetenv("HOME");
    int status = 1;
    try {
      auto runtime = start_program(1);
      const std::string folder = get_output_dir();
      save_file_copy(encoded, fs::path(folder) / "video.mp4");
      if (::write(answer[1], folder.data(), folder.size()) == ssize_t(folder.size())) status = 0;
      runtime.reset();
    } catch (...) {
    }
    end_program();
    ::_exit(status);
  }
  ::close(answer[1]);
  std::string folder;
  char buffer[4096];
  for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;) folder.append(buffer, n);
  ::close(answer[0]);
  int status = -1;
  ::waitpid(program, &status, 0);
  ASSERT_EQ(status, 0);
  const fs::path output = folder;
  EXPECT_EQ(output.filename(), "Lumaframe");
  EXPECT_EQ(output.parent_path().parent_path(), shared.tmp);
  EXPECT_NE(output.parent_path(), shared.own);
  EXPECT_EQ(read_text(output / "video.mp4"), "the video") << "gone at the program's end";

  const test::InvokeRun next = shared.invoke("get_temp_dir", nlohmann::json::object());
  ASSERT_EQ(next.answer_kind, "ok") << next.stderr_text;
  EXPECT_EQ(read_text(output / "video.mp4"), "the video") << "gone at a later start";
}

}  // namespace
}  // namespace lf
