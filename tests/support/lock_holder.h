// A live run as a sweep sees it: a process of its own that holds a shared lock on each of a set
// of files and folders until the holder is destroyed, whatever process id the names carry.
#pragma once

#include <filesystem>
#include <vector>

#include <sys/types.h>

namespace lf::test {

struct LockHolder {
  explicit LockHolder(const std::vector<std::filesystem::path>& paths);
  ~LockHolder();  // ends the process and reaps it
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  pid_t pid = -1;
  bool holding = false;  // every lock was taken
};

}  // namespace lf::test
