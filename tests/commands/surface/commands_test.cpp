#include "commands/surface/env_check.h"
#include "commands/surface/file_commands.h"
#include "commands/surface/folders.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace lf {
namespace {

using test::run_task;

TEST(FileCommands, MimeTypeByTheLastDotOfTheWholePath) {
  struct Case {
    const char* path;
    const char* type;
  };
  std::vector<Case> cases = {
      {"/home/me/Videos/a.MP4", "video/mp4"}, {"photo.jpeg.txt", "application/octet-stream"},
      {"IMAGE.JPG", "image/jpeg"},            {"dir.png/file", "application/octet-stream"},
      {"mp3", "audio/mpeg"},                  {"noext", "application/octet-stream"},
      {"a.m4a", "audio/mp4"},                 {"a.webp", "image/webp"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime_type_for_path(c.path), c.type) << c.path;
}

TEST(FileCommands, DataUrlPayloads) {
  test::ScratchDir dir;
  struct Case {
    std::string content, payload;
  };
  std::vector<Case> cases = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}};
  for (const auto& c : cases) {
    auto path = dir.path / "f.png";
    std::ofstream(path, std::ios::binary) << c.content;
    EXPECT_EQ(run_task(read_file_as_data_url(path.string())), "data:image/png;base64," + c.payload);
  }
  auto missing = (dir.path / "gone.mp3").string();
  try {
    run_task(read_file_as_data_url(missing));
    ADD_FAILURE();
  } catch (const Failure& f) {
    EXPECT_EQ(std::string(f.what()), "read " + missing + ": No such file or directory");
  }
}

TEST(FileCommands, OpenPathFailsOnlyWhenTheParentIsGoneToo) {
  test::ScratchDir dir;
  // No desktop here: the file manager cannot be reached, and the answer is still null.
  test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
  test::ScopedEnv path("PATH", "/nonexistent");
  EXPECT_NO_THROW(run_task(open_path(dir.path.string())));
  EXPECT_NO_THROW(run_task(open_path((dir.path / "deleted.mp4").string())));
  std::string gone = (dir.path / "no" / "such.mp4").string();
  try {
    run_task(open_path(gone));
    ADD_FAILURE();
  } catch (const Failure& f) {
    EXPECT_EQ(std::string(f.what()), gone + ": path not found");
  }
  try {
    run_task(open_path(""));
    ADD_FAILURE();
  } catch (const Failure& f) {
    EXPECT_EQ(std::string(f.what()), ": path not found");
  }
}

// Without a file manager on D-Bus, open_path starts `xdg-open` with one folder; a stand-in
// records it. A file is never handed over to be opened in its own application.
TEST(FileCommands, OpenPathOpensAFolderAndNeverAFile) {
  namespace fs = std::filesystem;
  test::ScratchDir dir;
  const fs::path bin = dir.path / "bin";
  const fs::path record = dir.path / "opened";
  fs::create_directories(bin);
  fs::create_directories(dir.path / "sub");
  std::ofstream(dir.path / "file.txt") << "text";
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > \"$OPENED_RECORD\"\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
  test::ScopedEnv path("PATH", bin.string());
  test::ScopedEnv opened("OPENED_RECORD", record.string());
  struct Case {
    std::string path;
    fs::path folder;
  };
  const std::string base = dir.path.string();
  const std::vector<Case> cases = {
      {base + "/sub", dir.path / "sub"},
      {base + "/sub/", dir.path / "sub"},
      {base + "/file.txt", dir.path},        // its folder, the file selected
      {base + "/gone.mp4", dir.path},        // deleted from an existing folder
      {base + "/nodir/", dir.path},          // a missing folder: its existing parent
      {base + "/nodir//", dir.path},
      {base + "/file.txt/", dir.path},       // no such folder: the folder holding file.txt
      {base + "/file.txt/inner", dir.path},  // the parent is a file: its folder, not the file
  };
  for (const Case& c : cases) {
    fs::remove(record);
    EXPECT_NO_THROW(run_task(open_path(c.path))) << c.path;
    std::ifstream in(record);
    std::string handed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(handed, c.folder, error)) << c.path << " opened " << handed;
  }
}

TEST(Folders, OutputFolderCandidates) {
  test::ScratchDir tmp, home;
  test::ScopedEnv tmpdir("TMPDIR", tmp.path.string());
  {
    test::ScopedEnv h("HOME", home.path.string());
    auto leftover = home.path / "Videos" / "Lumaframe" / ".lmf-write-test";
    std::filesystem::create_directories(leftover.parent_path());
    std::ofstream(leftover) << "old";
    EXPECT_EQ(get_output_dir(), (home.path / "Videos" / "Lumaframe").string());
    EXPECT_FALSE(std::filesystem::exists(leftover));
  }
  {
    // A HOME whose Videos is a plain file cannot hold the folder.
    test::ScratchDir blocked;
    std::ofstream(blocked.path / "Videos") << "file";
    test::ScopedEnv h("HOME", blocked.path.string());
    EXPECT_EQ(get_output_dir(), (temp_dir() / "Lumaframe").string());
  }
  {
    unsetenv("HOME");
    EXPECT_EQ(get_output_dir(), (temp_dir() / "Lumaframe").string());
    setenv("HOME", home.path.c_str(), 1);
  }
  {
    // Nothing writable: the temporary folder itself, untested.
    test::ScopedEnv h("HOME", "/proc/none");
    std::filesystem::remove_all(temp_dir() / "Lumaframe");
    std::ofstream(temp_dir() / "Lumaframe") << "file";
    EXPECT_EQ(get_output_dir(), get_temp_dir());
  }
}

TEST(EnvCheck, ProbesAndCandidates) {
  test::ScratchDir bin;
  auto write_tool = [&](const std::string& name, const std::string& body) {
    auto p = bin.path / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    ::chmod(p.c_str(), 0755);
  };
  auto marker = bin.path / "python-started";
  write_tool("ffmpeg", "exit 1");  // present but failing: counts as missing
  write_tool("edge-tts", "exit 0");
  write_tool("python3", "echo started > '" + marker.string() + "'; exit 0");
  write_tool("chromium-browser", "exit 1");  // only its presence matters
  test::ScopedEnv path("PATH", bin.path.string());
  EnvCheck check = run_task(check_env());
  EXPECT_FALSE(check.ffmpeg);
  EXPECT_TRUE(check.tts);
  EXPECT_FALSE(std::filesystem::exists(marker));  // python is never asked when edge-tts works
  EXPECT_EQ(check.browser, "chromium-browser");

  std::filesystem::remove(bin.path / "edge-tts");
  write_tool("google-chrome", "exit 0");
  check = run_task(check_env());
  EXPECT_TRUE(check.tts);  // through python3 -m edge_tts
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(check.browser, "google-chrome");  // the earlier candidate wins

  EXPECT_TRUE(is_path_candidate("/opt/google/chrome/chrome"));
  EXPECT_FALSE(is_path_candidate("chromium"));
}

}  // namespace
}  // namespace lf
