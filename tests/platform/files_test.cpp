// The program's private temporary folder, and file writes that neither follow a planted link
// nor leave a half-written file behind.
#include "platform/files.h"

#include "platform/failure.h"
#include "support/small_disk.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace lf {
namespace {

using test::ScopedEnv;
using test::ScratchDir;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct Stat {
  bool exists = false;
  bool real_folder = false;
  uid_t owner = 0;
  mode_t mode = 0;
};

Stat stat_of(const fs::path& path) {
  struct stat st {};
  Stat s;
  if (::lstat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.real_folder = S_ISDIR(st.st_mode);
  s.owner = st.st_uid;
  s.mode = st.st_mode & 07777;
  return s;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// What another local user (or an old run) may have left at `lumaframe-<uid>` in a shared,
// world-writable temporary folder before the program first runs.
struct Planted {
  const char* name;
  std::function<void(const fs::path& own, const fs::path& base)> plant;
  bool used;  // whether the program may take that folder as its own
  bool needs_root;
};

TEST(PrivateTempFolder, OnlyARealPrivateFolderOfTheUserIsUsed) {
  const Planted cases[] = {
      {"nothing there", [](const fs::path&, const fs::path&) {}, true, false},
      {"our own private folder",
       [](const fs::path& own, const fs::path&) { ::mkdir(own.c_str(), 0700); }, true, false},
      {"a link to a folder elsewhere",
       [](const fs::path& own, const fs::path& base) {
         fs::create_directory(base / "elsewhere");
         ::chmod((base / "elsewhere").c_str(), 0700);
         fs::create_directory_symlink(base / "elsewhere", own);
       },
       false, false},
      {"a folder of another user",
       [](const fs::path& own, const fs::path&) {
         ::mkdir(own.c_str(), 0700);
         ::chown(own.c_str(), 4242, 4242);
       },
       false, true},
      {"a folder open to everyone",
       [](const fs::path& own, const fs::path&) {
         ::mkdir(own.c_str(), 0700);
         ::chmod(own.c_str(), 0777);
       },
       false, false},
      {"a folder others may read",
       [](const fs::path& own, const fs::path&) {
         ::mkdir(own.c_str(), 0700);
         ::chmod(own.c_str(), 0755);
       },
       false, false},
      {"a plain file", [](const fs::path& own, const fs::path&) { write_text(own, "x"); }, false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !test::running_as_root()) continue;
    ScratchDir scratch;
    ::chmod(scratch.path.c_str(), 01777);  // like /tmp
    ScopedEnv tmp("TMPDIR", scratch.path.string());
    const fs::path own = scratch.path / ("lumaframe-" + std::to_string(::geteuid()));
    c.plant(own, scratch.path);

    testing::internal::CaptureStderr();
    const fs::path first = temp_dir();
    const fs::path second = temp_dir();
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(first, second);
    EXPECT_EQ(first.parent_path(), scratch.path);
    if (c.used)
      EXPECT_EQ(first, own);
    else
      EXPECT_NE(first, own);
    const Stat s = stat_of(first);
    EXPECT_TRUE(s.real_folder);
    EXPECT_EQ(s.owner, ::geteuid());
    EXPECT_EQ(s.mode, 0700u);
    EXPECT_EQ(shots_dir(), first / "lumaframe_shots");
    // A replacement is said once, whatever asks for the folder afterwards.
    EXPECT_EQ(count_of(log, "[Lumaframe] temporary folder "), c.used ? 0u : 1u) << log;
  }
}

TEST(PrivateTempFolder, AFolderThatStopsBeingPrivateIsReplaced) {
  ScratchDir scratch;
  ScopedEnv tmp("TMPDIR", scratch.path.string());
  const fs::path first = temp_dir();
  ::chmod(first.c_str(), 0777);
  testing::internal::CaptureStderr();
  const fs::path second = temp_dir();
  testing::internal::GetCapturedStderr();
  EXPECT_NE(second, first);
  EXPECT_EQ(stat_of(second).mode, 0700u);
}

TEST(WriteFileBytes, ReplacesAPlantedLinkWithoutFollowingIt) {
  ScratchDir scratch;
  const fs::path victim = scratch.path / "victim.txt";
  write_text(victim, "precious");
  const fs::path target = scratch.path / "full_page.png";
  fs::create_symlink(victim, target);
  write_file_bytes(target, "new bytes");
  EXPECT_EQ(read_text(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(read_text(target), "new bytes");
}

TEST(WriteFileBytes, AFullDiskLeavesNoHalfWrittenFile) {
  ScratchDir scratch;
  test::SmallDisk disk(scratch.path / "disk", 64 * 1024);
  if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs needs root";
  const fs::path target = disk.folder / "full_page.png";
  write_text(target, "the earlier screenshot");
  try {
    write_file_bytes(target, std::string(256 * 1024, 'x'));
    ADD_FAILURE() << "a write past the end of the disk succeeded";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "No space left on device");
  }
  // The earlier file is untouched and no partial file is left beside it.
  EXPECT_EQ(read_text(target), "the earlier screenshot");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(disk.folder)) ++files;
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace lf
