// The program's private temporary folder, and file writes that neither follow a planted link
// nor leave a half-written file behind.
#include "platform/files.h"

#include "platform/failure.h"
#include "support/lock_holder.h"
#include "support/small_disk.h"
#include "support/special_files.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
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


// What stands at a path, link not followed.
struct Node {
  mode_t type = 0;  // S_IFREG, S_IFIFO, ...; 0 when nothing is there
  mode_t mode = 0;
  uid_t owner = 0;
  ino_t inode = 0;
};

Node node_at(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {static_cast<mode_t>(st.st_mode & S_IFMT), static_cast<mode_t>(st.st_mode & 07777),
          st.st_uid, st.st_ino};
}

// The save's failure text, or "" when it saved.
std::string save_outcome(const fs::path& from, const fs::path& to) {
  try {
    save_file_copy(from, to);
    return "";
  } catch (const Failure& failure) {
    return failure.what();
  }
}

constexpr uid_t kNobody = 65534;

// Lets another user reach `folder` and read what is in it (each test program's own temporary
// folder is private).
void reachable_by_others(const fs::path& folder) {
  ::chmod(folder.parent_path().c_str(), 0711);
  ::chmod(folder.c_str(), 0755);
}

// Everything a descriptor gives until its end; the descriptor is closed.
std::string read_to_end(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(fd);
  return text;
}

// What `work` answers as a user without privileges: as root, in a child that drops to nobody
// first (root may open any file and write in any folder); otherwise in this process.
std::string outcome_as_nobody(const std::function<std::string()>& work) {
  if (!test::running_as_root()) return work();
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string outcome = "could not drop privileges";
    if (::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
        ::setresuid(kNobody, kNobody, kNobody) == 0)
      outcome = work();
    [[maybe_unused]] auto written = ::write(pipe_fds[1], outcome.data(), outcome.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string outcome = read_to_end(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  return outcome;
}

std::string save_outcome_unprivileged(const fs::path& from, const fs::path& to) {
  return outcome_as_nobody([&] { return save_outcome(from, to); });
}

// The encoded video a save copies, readable by every user.
fs::path encoded_video(const fs::path& scratch, const std::string& bytes = "the new video") {
  const fs::path video = scratch / "encoded.mp4";
  write_text(video, bytes);
  ::chmod(video.c_str(), 0644);
  return video;
}

// A save to the user's path: a file is replaced whole and keeps its permission bits and owner,
// a link the user picked is followed, and whatever is not a regular file is refused untouched.
TEST(SaveToTheUsersPath, EveryKindOfThingAtTheOutputPath) {
  ScratchDir scratch;
  const fs::path video = encoded_video(scratch.path);
  const fs::path folder = scratch.path / "videos";
  const fs::path elsewhere = scratch.path / "elsewhere";
  fs::create_directories(folder);
  fs::create_directories(elsewhere);

  struct Case {
    const char* name;
    std::function<void(const fs::path& at)> place;  // puts the thing at `at`
    std::string error;                               // "" when the save goes through
    fs::path written;                                // the file holding the video after a save
    mode_t mode = 0;                                 // its permission bits
    uid_t owner = 0;
    bool needs_root = false;
  };
  const uid_t me = ::geteuid();
  const fs::path target = elsewhere / "target.mp4";
  const fs::path fifo = elsewhere / "fifo";
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}, "", {}, 0644, me},
      {"a regular file, mode 0640",
       [](const fs::path& at) {
         write_text(at, "an older video, longer than the new one");
         ::chmod(at.c_str(), 0640);
       },
       "", {}, 0640, me},
      {"a read-only file of another user",
       [](const fs::path& at) {
         write_text(at, "old");
         ::chmod(at.c_str(), 0444);
         ASSERT_EQ(::chown(at.c_str(), 4242, 4243), 0);
       },
       "", {}, 0444, 4242, true},
      {"a link to a file in another folder",
       [&](const fs::path& at) {
         write_text(target, "old");
         ::chmod(target.c_str(), 0600);
         fs::create_symlink(target, at);
       },
       "", target, 0600, me},
      {"a relative link to a link to a file",
       [&](const fs::path& at) {
         write_text(target, "old");
         fs::create_symlink("../elsewhere/target.mp4", elsewhere / "hop");
         fs::create_symlink("../elsewhere/hop", at);
       },
       "", target, 0644, me},
      {"a dangling link", [&](const fs::path& at) { fs::create_symlink(target, at); }, "", target,
       0644, me},
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); },
       "it is not a regular file"},
      {"a socket", [](const fs::path& at) { ASSERT_TRUE(test::make_socket_node(at)); },
       "it is not a regular file"},
      {"a character device (a twin of /dev/full)",
       [](const fs::path& at) { ASSERT_TRUE(test::make_full_device(at)); },
       "it is not a regular file", {}, 0, 0, true},
      {"a link to a FIFO",
       [&](const fs::path& at) {
         ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
         fs::create_symlink(fifo, at);
       },
       "it is not a regular file"},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }, "Is a directory"},
  };
  ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !test::running_as_root()) continue;
    for (const fs::path& f : {folder, elsewhere}) {
      fs::remove_all(f);
      fs::create_directories(f);
    }
    const fs::path at = folder / "out.mp4";
    c.place(at);
    const Node before = node_at(at);
    const Node fifo_before = node_at(fifo);

    EXPECT_EQ(save_outcome(video, at), c.error);

    if (c.error.empty()) {
      const fs::path written = c.written.empty() ? at : c.written;
      EXPECT_EQ(read_text(written), "the new video");
      const Node now = node_at(written);
      EXPECT_EQ(now.type, static_cast<mode_t>(S_IFREG));
      EXPECT_EQ(now.mode, c.mode);
      EXPECT_EQ(now.owner, c.owner);
      // A link the user picked stays that link.
      if (before.type == S_IFLNK) EXPECT_EQ(node_at(at).inode, before.inode);
    } else {
      // Untouched: the very node that stood there, and what a link points at.
      const Node now = node_at(at);
      EXPECT_EQ(now.type, before.type);
      EXPECT_EQ(now.inode, before.inode);
      EXPECT_EQ(node_at(fifo).inode, fifo_before.inode);
    }
    for (const fs::path& f : {folder, elsewhere})
      for (const auto& entry : fs::directory_iterator(f))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos)
            << entry.path();
  }
}

// What a user without privileges may and may not do: a file the user cannot open for writing is
// refused with the system's reason; a writable file in a folder that takes no new file is
// written into where it stands.
TEST(SaveToTheUsersPath, WhatTheUserMayWrite) {
  ScratchDir scratch;
  reachable_by_others(scratch.path);
  const fs::path video = encoded_video(scratch.path);
  const fs::path open_folder = scratch.path / "open";
  const fs::path closed_folder = scratch.path / "closed";
  fs::create_directories(open_folder);
  fs::create_directories(closed_folder);
  ::chmod(open_folder.c_str(), 0777);

  const fs::path read_only = open_folder / "read_only.mp4";
  write_text(read_only, "an older video");
  ::chmod(read_only.c_str(), 0444);
  const fs::path writable = closed_folder / "writable.mp4";
  write_text(writable, "an older video, longer than the new one");
  ::chmod(writable.c_str(), 0666);
  const fs::path absent = closed_folder / "new.mp4";
  // The folder takes no new file: root's folder for nobody, a 0555 folder for its own user.
  if (!test::running_as_root()) ::chmod(closed_folder.c_str(), 0555);

  const Node writable_before = node_at(writable);
  EXPECT_EQ(save_outcome_unprivileged(video, read_only), "Permission denied");
  EXPECT_EQ(read_text(read_only), "an older video");
  EXPECT_EQ(save_outcome_unprivileged(video, writable), "");
  EXPECT_EQ(read_text(writable), "the new video");
  EXPECT_EQ(node_at(writable).inode, writable_before.inode);
  EXPECT_EQ(node_at(writable).mode, 0666u);
  EXPECT_EQ(save_outcome_unprivileged(video, absent), "Permission denied");
  EXPECT_FALSE(fs::exists(absent));
  ::chmod(closed_folder.c_str(), 0755);
}

// Written into where it stands, a save on a disk without room for the video says so before a
// byte of the old file is overwritten.
TEST(SaveToTheUsersPath, WritingInPlaceOnAFullDiskKeepsTheOldFile) {
  ScratchDir scratch;
  reachable_by_others(scratch.path);
  test::SmallDisk disk(scratch.path / "disk", 64 * 1024);
  if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs needs root";
  ::chmod(disk.folder.c_str(), 0755);  // root's folder: nobody may write only the file in it
  const fs::path video = encoded_video(scratch.path, std::string(256 * 1024, 'v'));
  const fs::path old = disk.folder / "old.mp4";
  write_text(old, "an older video");
  ::chmod(old.c_str(), 0666);
  EXPECT_EQ(save_outcome_unprivileged(video, old), "No space left on device");
  EXPECT_EQ(read_text(old), "an older video");
}

// A save sweeps the partial saves that ended saves left in the folder it writes to: only regular
// files of ours in our naming that no live save holds (in this pid namespace or another).
TEST(SaveToTheUsersPath, SweepsTheFolderOfPartialSavesThatEnded) {
  ScratchDir scratch;
  const fs::path video = encoded_video(scratch.path);
  const fs::path folder = scratch.path / "videos";
  const fs::path users = scratch.path / "users.mp4";
  write_text(users, "the user's");
  const std::string ended = std::to_string(test::ended_process_id());
  const std::string running = std::to_string(::getpid());
  struct Case {
    std::string name;
    std::function<void(const fs::path& at)> place;
    bool swept;
    bool held = false;
    bool needs_root = false;
  };
  auto file = [](const fs::path& at) { write_text(at, "half a video"); };
  const Case cases[] = {
      {".lumaframe-" + ended + "-0.part", file, true},
      {".lumaframe-" + running + "-1.part", file, true},  // no save of ours holds it
      {".lumaframe-" + ended + "-0f1e2d3c4b5a6978.part", file, true},
      {".lumaframe-" + running + "-8796a5b4c3d2e1f0.part", file, false, true},
      {".lumaframe-" + ended + "-2.part", file, false, true},
      {".lumaframe-" + running + "-3.part", file, false, true},
      {".lumaframe-" + ended + "-4.part",
       [](const fs::path& at) {
         write_text(at, "half a video");
         ASSERT_EQ(::chown(at.c_str(), 4242, 4242), 0);
       },
       false, false, true},
      {".lumaframe-" + ended + "-5.part",
       [&](const fs::path& at) { fs::create_symlink(users, at); }, false},
      {".lumaframe-" + ended + "-6.part", [](const fs::path& at) { fs::create_directory(at); },
       false},
      {".lumaframe-" + ended + "-7.part.mp4", file, false},
      {"my.lumaframe-" + ended + "-8.part", file, false},
      {".lumaframe-x-9.part", file, false},
      {"holiday.mp4", file, false},
      {"trip/.lumaframe-" + ended + "-10.part", file, false},
  };
  fs::create_directories(folder / "trip");
  std::vector<fs::path> live;
  for (const Case& c : cases) {
    if (c.needs_root && !test::running_as_root()) continue;
    c.place(folder / c.name);
    if (c.held) live.push_back(folder / c.name);
  }
  {
    const test::LockHolder holder(live);
    ASSERT_TRUE(holder.holding);
    EXPECT_EQ(save_outcome(video, folder / "out.mp4"), "");
  }
  EXPECT_EQ(read_text(folder / "out.mp4"), "the new video");
  for (const Case& c : cases) {
    if (c.needs_root && !test::running_as_root()) continue;
    EXPECT_EQ(fs::exists(fs::symlink_status(folder / c.name)), !c.swept) << c.name;
  }
  EXPECT_EQ(read_text(users), "the user's");
}

// The partial file of a save still being written is held: another save to the same folder
// leaves it alone, and the first save ends whole.
TEST(SaveToTheUsersPath, ASaveLeavesThePartialFileOfOneStillWrittenAlone) {
  ScratchDir scratch;
  const fs::path folder = scratch.path / "videos";
  fs::create_directories(folder);
  const fs::path slow = scratch.path / "slow";  // the first video arrives as it is written
  ASSERT_EQ(::mkfifo(slow.c_str(), 0600), 0);
  const fs::path video = encoded_video(scratch.path, "the second video");

  std::string first_outcome = "not saved";
  std::thread first([&] { first_outcome = save_outcome(slow, folder / "first.mp4"); });
  {
    std::ofstream feed(slow, std::ios::binary);
    feed << "the first " << std::flush;
    // Once bytes are in it the partial file is held (made just now, it is not held yet).
    auto partial = [&] {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".part" && fs::file_size(entry.path(), ec) > 0 && !ec)
          return entry.path();
      return fs::path();
    };
    fs::path part;
    for (int i = 0; i < 6000 && (part = partial()).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(part.empty()) << "the first save never began";
    EXPECT_EQ(save_outcome(video, folder / "second.mp4"), "");
    EXPECT_TRUE(part.empty() || fs::exists(part));
    feed << "video";
  }  // the first video ends here
  first.join();
  EXPECT_EQ(first_outcome, "");
  EXPECT_EQ(read_text(folder / "first.mp4"), "the first video");
  EXPECT_EQ(read_text(folder / "second.mp4"), "the second video");
}

// Several processes save into one folder at once, each to names of its own, so every save's
// sweep meets the others' partial files, being written or just finished: none is ever taken. A
// live save's partial file and the user's own files outlast them all.
TEST(SaveToTheUsersPath, SavesOfSeveralProcessesIntoOneFolderAreNeverLost) {
  ScratchDir scratch;
  const fs::path video = encoded_video(scratch.path);
  const fs::path folder = scratch.path / "videos";
  fs::create_directories(folder);
  const fs::path live = folder / (".lumaframe-" + std::to_string(test::ended_process_id()) +
                                  "-00112233445566ff.part");
  write_text(live, "half a video");
  write_text(folder / "holiday.mp4", "the user's");
  write_text(folder / ".lumaframe-x.part", "the user's too");
  const test::LockHolder holder({live});
  ASSERT_TRUE(holder.holding);

  constexpr int kProcesses = 8, kSaves = 120, kNames = 3;
  auto name_of = [&](int process, int i) {
    return folder / ("p" + std::to_string(process) + "-" + std::to_string(i % kNames) + ".mp4");
  };
  auto bytes_of = [](int process, int i) {
    return "picture " + std::to_string(process) + "-" + std::to_string(i);
  };
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<std::pair<pid_t, int>> savers;  // each process and the pipe of its failures
  for (int process = 0; process < kProcesses; ++process) {
    int lost[2];
    ASSERT_EQ(::pipe(lost), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(lost[0]);
      ::close(start[1]);
      char go;
      [[maybe_unused]] auto started = ::read(start[0], &go, 1);  // all begin together
      int lost_saves = 0;
      std::string first;
      for (int i = 0; i < kSaves; ++i) {
        try {
          // Videos (each save sweeps the folder first) and pictures (written with no sweep).
          if (i % 2 == 0)
            save_file_copy(video, name_of(process, i));
          else
            write_file_bytes(name_of(process, i), bytes_of(process, i));
        } catch (const Failure& failure) {
          if (lost_saves++ == 0)
            first = name_of(process, i).filename().string() + ": " + failure.text();
        }
      }
      const std::string failures =
          lost_saves ? std::to_string(lost_saves) + " lost, the first " + first : "";
      [[maybe_unused]] auto written = ::write(lost[1], failures.data(), failures.size());
      ::_exit(0);
    }
    ::close(lost[1]);
    savers.emplace_back(pid, lost[0]);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (int process = 0; process < kProcesses; ++process) {
    EXPECT_EQ(read_to_end(savers[process].second), "") << "process " << process;
    ::waitpid(savers[process].first, nullptr, 0);
    for (int i = kSaves - kNames; i < kSaves; ++i)
      EXPECT_EQ(read_text(name_of(process, i)), i % 2 ? bytes_of(process, i) : "the new video");
  }
  EXPECT_EQ(read_text(live), "half a video");
  EXPECT_EQ(read_text(folder / "holiday.mp4"), "the user's");
  EXPECT_EQ(read_text(folder / ".lumaframe-x.part"), "the user's too");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, kProcesses * kNames + 3u);
}

// In a shared sticky folder another user who sees our process id plants partial files under the
// names a save would give first: the save still puts a whole new file in place, with the file
// there or without, and leaves the other user's files alone.
TEST(SaveToTheUsersPath, NamesAnotherUserPlantedFirstLeaveTheSaveWhole) {
  if (!test::running_as_root()) GTEST_SKIP() << "files of another user need root";
  ScratchDir scratch;
  reachable_by_others(scratch.path);
  const fs::path video = encoded_video(scratch.path);
  const fs::path shared = scratch.path / "shared";  // like /tmp
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  constexpr int kPlanted = 256;
  const std::string ours = ".lumaframe-" + std::to_string(::getpid()) + "-";
  const std::string planted = outcome_as_nobody([&] {
    int made = 0;
    for (int n = 0; n < kPlanted; ++n) {
      const fs::path name = shared / (ours + std::to_string(n) + ".part");
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd >= 0 && ::close(fd) == 0) ++made;
    }
    return std::to_string(made);
  });
  ASSERT_EQ(planted, std::to_string(kPlanted));
  auto inode_of = [](const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "a file at the path" : "no file at the path");
    const fs::path target = shared / (existing ? "older.mp4" : "new.mp4");
    if (existing) write_text(target, "an older video");
    const ino_t before = inode_of(target);
    EXPECT_EQ(save_outcome(video, target), "");
    EXPECT_EQ(read_text(target), "the new video");
    EXPECT_NE(inode_of(target), before) << "written over the old file where it stands";
  }
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(shared)) ++entries;
  EXPECT_EQ(entries, kPlanted + 2u);  // the planted files and the two videos
  for (int n = 0; n < kPlanted; ++n)
    EXPECT_EQ(stat_of(shared / (ours + std::to_string(n) + ".part")).owner, kNobody) << n;
}

// A save through a folder link (a ~/Videos that leads to another disk) sweeps the real folder it
// writes into, under the same rules: what is ours and ended goes; a live save's partial file and
// the user's files stay. A folder link of another user in a shared sticky folder, which the
// protected-links rule would not follow, leads no sweep anywhere.
TEST(SaveToTheUsersPath, SweepsTheRealFolderBehindAFolderLink) {
  ScratchDir scratch;
  const fs::path video = encoded_video(scratch.path);
  const std::string ended = std::to_string(test::ended_process_id());
  const fs::path disk = scratch.path / "disk" / "Videos";
  const fs::path home = scratch.path / "home";
  fs::create_directories(disk);
  fs::create_directories(home);
  fs::create_symlink("../disk/Videos", home / "Videos");
  // A link on to a link; its ".." is the real folder's parent, as the kernel reads it.
  fs::create_symlink(home / "Videos", home / "Films");
  const fs::path dead_old = disk / (".lumaframe-" + ended + "-3.part");
  const fs::path dead_new = disk / (".lumaframe-" + ended + "-0123456789abcdef.part");
  const fs::path live = disk / (".lumaframe-" + ended + "-fedcba9876543210.part");
  for (const fs::path& file : {dead_old, dead_new, live}) write_text(file, "half a video");
  write_text(disk / "holiday.mp4", "the user's");
  for (const fs::path& through : {home / "Videos", home / "Films" / ".." / "Videos"}) {
    SCOPED_TRACE(through);
    write_text(dead_new, "half a video");
    const test::LockHolder holder({live});
    ASSERT_TRUE(holder.holding);
    EXPECT_EQ(save_outcome(video, through / "out.mp4"), "");
    EXPECT_EQ(read_text(disk / "out.mp4"), "the new video");
    EXPECT_FALSE(fs::exists(dead_old));
    EXPECT_FALSE(fs::exists(dead_new));
    EXPECT_EQ(read_text(live), "half a video");
    EXPECT_EQ(read_text(disk / "holiday.mp4"), "the user's");
  }

  if (!test::running_as_root()) return;
  const fs::path shared = scratch.path / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  fs::create_symlink(disk, shared / "Videos");
  ASSERT_EQ(::lchown((shared / "Videos").c_str(), kNobody, kNobody), 0);
  write_text(dead_new, "half a video");
  save_outcome(video, shared / "Videos" / "out.mp4");  // saved or not, as the system's setting says
  EXPECT_TRUE(fs::exists(dead_new));
}

// A link at the output path is followed only where the kernel's protected-links rule would let
// the caller follow it, whatever the system's setting: outside a sticky world-writable folder, or
// a link of the caller's or of the folder's owner. Every link of a chain is judged.
TEST(SaveToTheUsersPath, FollowsALinkOnlyWhereTheKernelWouldLetTheCallerFollowIt) {
  if (!test::running_as_root()) GTEST_SKIP() << "links of other users need root";
  ScratchDir scratch;
  reachable_by_others(scratch.path);
  const fs::path video = encoded_video(scratch.path);
  const uid_t root = 0, other = 4242;
  struct Folder {
    const char* name;
    mode_t mode;
    uid_t owner;
  };
  // Like /tmp; a shared folder of another user; open but not sticky; sticky but not open to all;
  // the caller's own.
  const Folder folders[] = {{"sticky", 01777, root},
                            {"sticky_other", 01777, other},
                            {"open", 0777, root},
                            {"sticky_group", 01775, root},
                            {"own", 0755, root}};
  struct Link {
    const char* folder;
    uid_t owner;
  };
  struct Case {
    const char* name;
    std::vector<Link> chain;  // the output path first; the last link points at the target
    bool refused;
    bool as_nobody = false;
    bool dangling = false;
  };
  const Case cases[] = {
      {"another user's link in a sticky shared folder", {{"sticky", kNobody}}, true},
      {"the caller's link there", {{"sticky", root}}, false},
      {"the folder owner's link in its sticky shared folder", {{"sticky_other", other}}, false},
      {"a third user's link in that folder", {{"sticky_other", kNobody}}, true},
      {"another user's link in an open folder that is not sticky", {{"open", kNobody}}, false},
      {"another user's link in a sticky folder not open to all", {{"sticky_group", kNobody}},
       false},
      {"a chain on to another user's link in a sticky shared folder",
       {{"own", root}, {"sticky", kNobody}}, true},
      {"a chain from the caller's link there on to another user's in another",
       {{"sticky", root}, {"sticky_other", kNobody}}, true},
      {"a chain of links the rule allows", {{"open", kNobody}, {"sticky", root}, {"own", root}},
       false},
      {"a dangling link of another user in a sticky shared folder", {{"sticky", kNobody}}, true,
       false, true},
      {"a link of the folder's owner, for a caller without privileges", {{"sticky", root}}, false,
       true},
      {"a third user's link, for a caller without privileges", {{"sticky", other}}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Folder& f : folders) {
      const fs::path at = scratch.path / f.name;
      fs::remove_all(at);
      fs::create_directory(at);
      ASSERT_EQ(::chown(at.c_str(), f.owner, f.owner), 0);
      ASSERT_EQ(::chmod(at.c_str(), f.mode), 0);
    }
    const fs::path target = scratch.path / "own" / "target.mp4";
    if (!c.dangling) {
      write_text(target, "the file the link points at");
      ::chmod(target.c_str(), c.as_nobody ? 0666 : 0600);
    }
    fs::path next = target;
    fs::path output;
    for (std::size_t i = c.chain.size(); i-- > 0;) {
      const fs::path link = scratch.path / c.chain[i].folder / ("link" + std::to_string(i));
      fs::create_symlink(next, link);
      ASSERT_EQ(::lchown(link.c_str(), c.chain[i].owner, c.chain[i].owner), 0);
      next = output = link;
    }
    const std::string outcome =
        c.as_nobody ? save_outcome_unprivileged(video, output) : save_outcome(video, output);
    if (c.refused) {
      EXPECT_EQ(outcome, "it leads through a link another user made in a shared folder");
      if (c.dangling) {
        EXPECT_FALSE(fs::exists(target));
      } else {
        EXPECT_EQ(read_text(target), "the file the link points at");
      }
    } else {
      EXPECT_EQ(outcome, "");
      EXPECT_EQ(read_text(target), "the new video");
    }
    EXPECT_TRUE(fs::is_symlink(output));
  }
}

}  // namespace
}  // namespace lf
