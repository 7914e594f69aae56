/*
 * Forks a child that takes a shared `flock` on each path, writes one byte saying whether all
 * succeeded, then pauses so the locks stay held; the destructor kills and reaps it.
 */
#include "support/lock_holder.h"

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lf::test {

LockHolder::LockHolder(const std::vector<std::filesystem::path>& paths) {
  int ready[2];
  if (::pipe(ready) != 0) return;
  pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    char held = '1';
    for (const auto& path : paths) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
      if (fd < 0 || ::flock(fd, LOCK_SH) != 0) held = '0';
    }
    if (::write(ready[1], &held, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char held = '0';
  // If the child dies before writing, the read fails and `holding` stays false.
  holding = pid > 0 && ::read(ready[0], &held, 1) == 1 && held == '1';
  ::close(ready[0]);
}

LockHolder::~LockHolder() {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace lf::test
