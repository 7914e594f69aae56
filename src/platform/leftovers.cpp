#include "platform/leftovers.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lf {

namespace fs = std::filesystem;

std::string own_pid_name(const PidName& form) {
  return std::string(form.prefix) + std::to_string(::getpid()) + std::string(form.suffix);
}

std::optional<pid_t> maker_of(std::string_view name, const PidName& form) {
  if (!name.starts_with(form.prefix)) return std::nullopt;
  name.remove_prefix(form.prefix.size());
  pid_t pid = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || pid <= 0) return std::nullopt;
  const std::string_view rest(end, static_cast<size_t>(name.data() + name.size() - end));
  const bool of_form = form.more_may_follow
                           ? rest.size() > form.suffix.size() + form.ending.size() &&
                                 rest.starts_with(form.suffix) && rest.ends_with(form.ending)
                           : rest == form.suffix;
  if (!of_form) return std::nullopt;
  return pid;
}

namespace {

// `path` (not followed) still names what `fd` has open.
bool still_names(const fs::path& path, int fd) {
  struct stat named {}, held {};
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// What stands at `path` when it is of `type` (a regular file, a real folder) and of this user,
// open and locked alone, which no one else may then hold; -1 when it is held or is anything
// else. Nothing else is opened.
int take_unheld(const fs::path& path, mode_t type) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & S_IFMT) != type)
    return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !still_names(path, fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool is_run_mark(const PidName& form) {
  return form.prefix == run_mark_name.prefix && form.suffix == run_mark_name.suffix;
}

std::string mark_of(pid_t pid) {
  return std::string(run_mark_name.prefix) + std::to_string(pid);
}

}  // namespace

bool hold_as_in_use(int fd, const fs::path& path, bool wait) {
  int locked;
  do locked = ::flock(fd, LOCK_SH | (wait ? 0 : LOCK_NB));
  while (locked != 0 && errno == EINTR);
  // A file system without locks: no sweep can take the lock either, so it never removes this.
  if (locked != 0 && errno == EWOULDBLOCK) return false;
  return still_names(path, fd);
}

int hold_run_mark(const fs::path& folder) {
  const fs::path mark = folder / own_pid_name(run_mark_name);
  // A sweep that found an ended run of the same id holds the mark until it removes it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(mark.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (hold_as_in_use(fd, mark, true)) return fd;
    ::close(fd);
  }
  return -1;
}

bool remove_leftovers(const fs::path& folder, std::initializer_list<PidName> forms) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Each run met: its mark, open and locked alone when the run is over; -1 while it may go on.
  std::map<pid_t, int> runs;
  auto over = [&](pid_t pid) {
    auto [run, first] = runs.try_emplace(pid, -1);
    if (first) run->second = take_unheld(folder / mark_of(pid), S_IFREG);
    return run->second >= 0;
  };
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    for (const PidName& form : forms) {
      const std::optional<pid_t> maker = maker_of(name, form);
      if (!maker) continue;
      std::error_code ignored;
      if (is_run_mark(form)) {
        over(*maker);  // goes last, once what it stands for is gone
      } else if (form.held_itself) {
        if (const int fd = take_unheld(path, form.held_itself); fd >= 0) {
          fs::remove_all(path, ignored);
          ::close(fd);
        }
      } else if (over(*maker) && ::lstat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid()) {
        fs::remove_all(path, ignored);
      }
      break;
    }
  }
  const bool marks_go = std::any_of(forms.begin(), forms.end(), is_run_mark);
  bool mark_removed = false;
  for (const auto& [pid, mark] : runs) {
    if (mark < 0) continue;
    const fs::path path = folder / mark_of(pid);
    if (marks_go && still_names(path, mark) && ::unlink(path.c_str()) == 0) mark_removed = true;
    ::close(mark);
  }
  return mark_removed;
}

}  // namespace lf
