#include "platform/files.h"

#include "platform/base64.h"
#include "platform/diagnostics.h"
#include "platform/failure.h"
#include "platform/leftovers.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lf {

namespace {

// Large answers (data: URLs of videos) are written once into fresh memory; transparent huge
// pages cut the page faults of that first touch several hundredfold where the kernel allows.
void advise_huge_pages(std::string& buffer) {
  constexpr uintptr_t kHuge = 2u << 20;
  if (buffer.capacity() < 2 * kHuge) return;
  auto begin = reinterpret_cast<uintptr_t>(buffer.data());
  uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  uintptr_t last = (begin + buffer.capacity()) & ~(kHuge - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

[[noreturn]] void fail_with_errno(int error) {
  throw Failure(std::generic_category().message(error));
}

// An open file descriptor, closed when it goes out of scope (also when a read or write throws).
struct OpenFile {
  int fd;
  OpenFile(const fs::path& path, int flags, mode_t mode = 0)
      : fd(::open(path.c_str(), flags | O_CLOEXEC, mode)) {
    if (fd < 0) fail_with_errno(errno);
  }
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // Size of a regular file, 0 for anything else (a pipe, a device).
  size_t regular_size() const {
    struct stat st {};
    return (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ? static_cast<size_t>(st.st_size) : 0;
  }
  // Reads up to `size` bytes, retrying interrupted reads; 0 at the end of the file.
  size_t read_some(char* into, size_t size) const {
    for (;;) {
      ssize_t n = ::read(fd, into, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) fail_with_errno(errno);
    }
  }
};

}  // namespace

fs::path system_temp_dir() {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : dir;
}

namespace {

// Why `folder` is not a private folder of this user; empty when it is one. The folder is opened
// without following a link and judged on what was opened.
std::string not_private_reason(const fs::path& folder, struct stat& st) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return "not a real folder";
    return std::generic_category().message(errno);
  }
  int rc = ::fstat(fd, &st);
  ::close(fd);
  if (rc != 0) return std::generic_category().message(errno);
  if (!S_ISDIR(st.st_mode)) return "not a real folder";
  if (st.st_uid != ::geteuid()) return "owned by another user";
  if ((st.st_mode & 077) != 0) return "open to other users";
  return {};
}

// Still the very folder that was checked, and still private.
bool still_private(const fs::path& folder, const struct stat& checked) {
  struct stat now {};
  return ::lstat(folder.c_str(), &now) == 0 && S_ISDIR(now.st_mode) &&
         now.st_dev == checked.st_dev && now.st_ino == checked.st_ino &&
         now.st_uid == ::geteuid() && (now.st_mode & 077) == 0;
}

struct ChosenFolder {
  fs::path path;
  struct stat checked {};
};

struct MadeFolder {
  fs::path path;
  int mark;  // this run's mark in it, held until the program's end
};

struct PrivateFolders {
  std::mutex mutex;
  std::map<std::string, ChosenFolder> chosen;  // by system temporary folder
  std::set<std::string> reported;
  std::vector<MadeFolder> fallbacks_made;
};

PrivateFolders& private_folders() {
  static PrivateFolders folders;
  return folders;
}

std::string own_folder_name() { return "lumaframe-" + std::to_string(::geteuid()); }

// A name mkdtemp gives a fallback folder: `lumaframe-<uid>-` and six letters or digits.
bool is_fallback_name(std::string_view name) {
  const std::string prefix = own_folder_name() + "-";
  if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size()))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

fs::path choose_private_folder(const fs::path& base) {
  PrivateFolders& folders = private_folders();
  std::lock_guard lock(folders.mutex);
  auto& chosen = folders.chosen;
  auto found = chosen.find(base.native());
  if (found != chosen.end() && still_private(found->second.path, found->second.checked))
    return found->second.path;

  const std::string own_name = own_folder_name();
  const fs::path own = base / own_name;
  if (::mkdir(own.c_str(), 0700) == 0) ::chmod(own.c_str(), 0700);  // whatever the umask
  struct stat st {};
  std::string reason = not_private_reason(own, st);
  if (reason.empty()) {
    chosen[base.native()] = ChosenFolder{own, st};
    hold_run_mark(own);  // held until the process ends
    return own;
  }
  std::string pattern;
  bool made = false;
  int made_error = 0;
  // Another run's sweep may take a fresh folder before its mark is held: then another one.
  for (int attempt = 0; !made && attempt < 3; ++attempt) {
    pattern = (base / (own_name + "-XXXXXX")).native();
    if (::mkdtemp(pattern.data()) == nullptr) {
      made_error = errno;
      break;
    }
    const int mark = hold_run_mark(pattern);
    made = mark >= 0;
    if (made) {
      folders.fallbacks_made.push_back({pattern, mark});
    } else {
      made_error = errno;
      ::rmdir(pattern.c_str());
    }
  }
  const fs::path fresh = pattern;
  if (folders.reported.insert(base.native()).second)
    log_line("[Lumaframe] temporary folder " + path_text(own) + " is not private (" + reason +
             ") \u2014 " +
             (made ? "using " + path_text(fresh) + " instead"
                   : "no private folder could be made: " +
                         std::generic_category().message(made_error)));
  // Without a folder of its own the program gets a name that does not exist: its files then
  // fail to be written rather than land somewhere others can reach.
  if (made && not_private_reason(fresh, st).empty()) chosen[base.native()] = ChosenFolder{fresh, st};
  return fresh;
}

// After `sweep` found the run of a fallback folder over: the folder goes when that left it empty.
void remove_when_emptied(const fs::path& folder, RunSweep sweep) {
  if (!sweep(folder)) return;
  ::rmdir((folder / shots_folder_name).c_str());
  ::rmdir(folder.c_str());
}

}  // namespace

void remove_ended_fallback_folders(RunSweep sweep) {
  std::error_code ec;
  for (fs::directory_iterator it(system_temp_dir(), ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_fallback_name(it->path().filename().string())) continue;
    // Our own real folder only (the shared folder lets no one else rename it meanwhile).
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    remove_when_emptied(it->path(), sweep);
  }
}

void remove_own_fallback_folders(RunSweep sweep) {
  PrivateFolders& folders = private_folders();
  std::lock_guard lock(folders.mutex);
  for (const MadeFolder& folder : folders.fallbacks_made) {
    ::close(folder.mark);  // this run is over
    remove_when_emptied(folder.path, sweep);
    std::erase_if(folders.chosen,
                  [&](const auto& entry) { return entry.second.path == folder.path; });
  }
  folders.fallbacks_made.clear();
}

fs::path temp_dir() { return choose_private_folder(system_temp_dir()); }

fs::path shots_dir() { return temp_dir() / shots_folder_name; }

std::error_code make_real_folder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(folder, ec))) fs::remove(folder, ec);
  ec.clear();
  fs::create_directories(folder, ec);
  if (ec) return ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec)) && !ec)
    ec = std::make_error_code(std::errc::not_a_directory);
  return ec;
}

void clear_output_path(const fs::path& path) {
  std::error_code ignored;
  if (!fs::is_directory(fs::symlink_status(path, ignored))) fs::remove(path, ignored);
}

std::string path_text(const fs::path& path) { return utf8_sanitize(path.native()); }

std::string process_id_text() { return std::to_string(::getpid()); }

std::string read_file_bytes(const fs::path& path) {
  OpenFile file(path, O_RDONLY);
  // Read straight into a buffer of the file's size (grown only if the file grows meanwhile), so
  // a large file is held once, not twice during reallocation.
  std::string data(file.regular_size() + 1, '\0');
  size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2 + 65536);
    size_t n = file.read_some(data.data() + used, data.size() - used);
    if (n == 0) break;
    used += n;
  }
  data.resize(used);
  return data;
}

void append_file_base64(const fs::path& path, std::string& out) {
  OpenFile file(path, O_RDONLY);
  if (size_t size = file.regular_size()) {
    size_t wanted = out.size() + (size + 2) / 3 * 4 + 2;
    if (wanted > out.capacity()) out.reserve(wanted);
    advise_huge_pages(out);
  }
  // Pieces are a multiple of 3 bytes, so their base64 texts join without padding in between.
  std::string piece(3 << 20, '\0');
  size_t filled = 0;
  for (;;) {
    size_t n = file.read_some(piece.data() + filled, piece.size() - filled);
    filled += n;
    if (n == 0 || filled == piece.size()) {
      base64_encode_append(std::string_view(piece.data(), filled), out);
      if (n == 0) break;
      filled = 0;
    }
  }
}

namespace {

// Writes all of `bytes` to `fd`, retrying short and interrupted writes.
void write_all(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_with_errno(errno);
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

// Copies the whole of `in` to `out`, in the kernel where it can.
void copy_all(int in, int out) {
  for (;;) {
    ssize_t n = ::sendfile(out, in, nullptr, 1 << 30);
    if (n > 0) continue;
    if (n == 0) return;
    if (errno == EINTR) continue;
    if (errno != EINVAL && errno != ENOSYS) fail_with_errno(errno);
    break;  // no sendfile between these two: plain reads and writes
  }
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) return;
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_with_errno(errno);
    }
    write_all(out, buffer, static_cast<size_t>(n));
  }
}

fs::path folder_of(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// A part of a name that no one can foresee: another user who sees our process id cannot take
// the names of our partial files first.
std::string unforeseeable_name_part() {
  unsigned char bytes[8];
  for (size_t got = 0; got < sizeof bytes;) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno != EINTR) fail_with_errno(errno);
    if (n > 0) got += static_cast<size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string part;
  for (unsigned char byte : bytes) {
    part += kDigits[byte >> 4];
    part += kDigits[byte & 15];
  }
  return part;
}

// Opens a fresh file of ours beside `path` (created here with O_EXCL, so never a link or
// another's file), held while it is written so that a sweep of the folder leaves it alone; -1
// with errno set when the folder takes no new file (EEXIST when every name tried was taken).
int open_fresh_beside(const fs::path& path, fs::path& fresh) {
  for (int attempt = 0;; ++attempt) {
    // A short name of our own: the target's name may already be as long as names may be.
    fresh = folder_of(path) /
            (own_pid_name(partial_write_name) + unforeseeable_name_part() + ".part");
    int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 && hold_as_in_use(fd, fresh, false)) return fd;
    if (fd >= 0) {
      ::close(fd);  // a sweep took it before the lock: another name
      errno = EEXIST;
    }
    if (errno != EEXIST || attempt == 100) return -1;
  }
}

// `fill` writes the fresh file open as `fd`, which is then renamed onto `path` (a link there is
// replaced itself, never followed). The file stays held until it has its new name, so no sweep
// takes it in between. On failure the fresh file is removed and whatever stood at `path` is
// untouched.
template <class Fill>
void fill_and_rename(int fd, const fs::path& fresh, const fs::path& path, Fill fill) {
  try {
    fill(fd);
    // A failed close can mean the data never reached the disk (NFS, quotas): report it. The
    // lock belongs to the open file, which the second descriptor keeps until the rename.
    const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (held < 0) fail_with_errno(errno);
    const int closed = ::close(fd);
    fd = held;
    if (closed != 0) fail_with_errno(errno);
    if (::rename(fresh.c_str(), path.c_str()) != 0) fail_with_errno(errno);
    ::close(fd);
  } catch (...) {
    ::unlink(fresh.c_str());
    ::close(fd);
    throw;
  }
}

// Puts a file at `path` whole or not at all, through a fresh file beside it.
template <class Fill>
void replace_whole(const fs::path& path, Fill fill) {
  fs::path fresh;
  int fd = open_fresh_beside(path, fresh);
  if (fd < 0) fail_with_errno(errno);
  fill_and_rename(fd, fresh, path, fill);
}

void sync_to_disk(int fd) {
  if (::fsync(fd) != 0) fail_with_errno(errno);
}

// The kernel's protected-links rule, whatever the system's setting: a link in a sticky folder
// that everyone may write in is followed only when it is the caller's or the folder owner's, so
// no other user can point the caller's writes at a file of its choosing.
bool may_follow(const fs::path& link, const struct stat& st) {
  struct stat folder {};
  if (::stat(folder_of(link).c_str(), &folder) != 0) fail_with_errno(errno);
  const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
  return !shared || st.st_uid == ::geteuid() || st.st_uid == folder.st_uid;
}

// Where a save to `path` writes: the path itself, or the end of the chain of links standing
// there (a relative link read from its own folder), existing or not.
fs::path link_destination(const fs::path& path) {
  fs::path at = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    if (hops == 40) fail_with_errno(ELOOP);
    if (!may_follow(at, st)) throw Failure(std::string(kUntrustedLink));
    std::error_code ec;
    fs::path next = fs::read_symlink(at, ec);
    if (ec) fail_with_errno(ec.value());
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
}

// The real folder (no link in its path) that `folder` names, reached as the kernel walks a path
// but following each link only where may_follow lets it; nothing when it cannot be reached so.
std::optional<fs::path> real_folder(const fs::path& folder) {
  std::error_code ec;
  const fs::path start = fs::absolute(folder, ec);
  if (ec) return std::nullopt;
  const fs::path walked = start.relative_path();
  std::vector<fs::path> ahead(walked.begin(), walked.end());
  std::reverse(ahead.begin(), ahead.end());
  fs::path at = "/";
  for (int hops = 0; !ahead.empty();) {
    const fs::path name = ahead.back();
    ahead.pop_back();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      at = at.parent_path();  // `at` holds no link, so its parent is the real one
      continue;
    }
    struct stat st {};
    const fs::path next = at / name;
    if (::lstat(next.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISLNK(st.st_mode)) {
      at = next;
      continue;
    }
    try {
      if (++hops > 40 || !may_follow(next, st)) return std::nullopt;
    } catch (const Failure&) {
      return std::nullopt;
    }
    const fs::path link = fs::read_symlink(next, ec);
    if (ec) return std::nullopt;
    if (link.is_absolute()) at = "/";
    for (auto part = link.end(); part != link.begin();) ahead.push_back(*--part);
  }
  return at;
}

// Writes all of `in` over the file open as `out` where it stands, as a plain copy does. Room
// for the whole copy is taken first, so a full disk fails before a byte of the old file is
// overwritten; a failure later (an I/O error, the machine going down) leaves it part old, part
// new.
void write_in_place(int out, int in) {
  struct stat source {};
  if (::fstat(in, &source) != 0) fail_with_errno(errno);
  while (source.st_size > 0 && ::fallocate(out, 0, 0, source.st_size) != 0) {
    if (errno == EINTR) continue;
    if (errno != EOPNOTSUPP && errno != ENOSYS) fail_with_errno(errno);
    break;  // a file system that reserves no room: written as it comes
  }
  copy_all(in, out);
  off_t end = ::lseek(out, 0, SEEK_CUR);
  if (end < 0 || ::ftruncate(out, end) != 0) fail_with_errno(errno);
  sync_to_disk(out);
}

}  // namespace

void write_file_bytes(const fs::path& path, std::string_view bytes) {
  replace_whole(path, [bytes](int fd) {
    write_all(fd, bytes.data(), bytes.size());
    ::fchmod(fd, 0644);
  });
}

std::string save_refusal(const fs::path& path) {
  fs::path target;
  try {
    target = link_destination(path);
  } catch (const Failure& failure) {
    return failure.text();
  }
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return std::string(kNotRegularFile);
  return {};
}

void save_file_copy(const fs::path& from, const fs::path& to) {
  OpenFile in(from, O_RDONLY);
  const fs::path target = link_destination(to);
  // What killed saves left here goes now: nothing else would ever look in the user's folder.
  // The sweep reads the very folder the save writes into, also when a link leads there.
  if (const auto folder = real_folder(folder_of(target)))
    remove_leftovers(*folder, {partial_write_name});
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) fail_with_errno(errno);
    replace_whole(target, [&in](int fd) {
      copy_all(in.fd, fd);
      sync_to_disk(fd);
    });
    return;
  }
  if (S_ISDIR(st.st_mode)) fail_with_errno(EISDIR);
  if (!S_ISREG(st.st_mode)) throw Failure(std::string(kNotRegularFile));  // never opened
  // A plain copy opens the file for writing: a file it could not open is refused, with the
  // system's reason, rather than replaced behind the user's back.
  OpenFile existing(target, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
  if (::fstat(existing.fd, &st) != 0) fail_with_errno(errno);
  if (!S_ISREG(st.st_mode)) throw Failure(std::string(kNotRegularFile));

  fs::path fresh;
  int fd = open_fresh_beside(target, fresh);
  // Names another user took never make the save a write where the file stands.
  if (fd < 0 && errno == EEXIST) fail_with_errno(errno);
  struct stat made {};
  if (fd >= 0 && ::fstat(fd, &made) == 0 &&
      (made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
      ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    // The fresh file cannot be the user's file again: write into that file instead.
    ::close(fd);
    ::unlink(fresh.c_str());
    fd = -1;
  }
  if (fd < 0) {
    // The folder takes no new file (or the file would lose its owner): written where it stands.
    write_in_place(existing.fd, in.fd);
    return;
  }
  fill_and_rename(fd, fresh, target, [&in, mode = st.st_mode & 07777](int fd) {
    copy_all(in.fd, fd);
    if (::fchmod(fd, mode) != 0) fail_with_errno(errno);
    sync_to_disk(fd);
  });
}

}  // namespace lf
