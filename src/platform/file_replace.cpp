#include "platform/file_replace.h"

#include "platform/failure.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lf {

namespace {

[[noreturn]] void fail(int error) { throw Failure(std::generic_category().message(error)); }

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Copies the whole of `in` to `out`, in the kernel where it can.
void copy_all(int in, int out) {
  for (;;) {
    ssize_t n = ::sendfile(out, in, nullptr, 1 << 30);
    if (n > 0) continue;
    if (n == 0) return;
    if (errno == EINTR) continue;
    if (errno != EINVAL && errno != ENOSYS) fail(errno);
    break;  // no sendfile between these two: plain reads and writes
  }
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) return;
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        fail(errno);
      }
      done += w;
    }
  }
}

}  // namespace

void replace_file_with_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  static std::atomic<unsigned> counter{0};
  Descriptor in;
  in.fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) fail(errno);

  const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : ".";
  std::filesystem::path part;
  Descriptor out;
  // A short name of our own (the target's name may already be as long as names may be).
  for (int attempt = 0; out.fd < 0; ++attempt) {
    part = folder / (".lumaframe-" + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1)) + ".part");
    out.fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out.fd < 0 && (errno != EEXIST || attempt > 100)) fail(errno);
  }
  try {
    copy_all(in.fd, out.fd);
    if (::fsync(out.fd) != 0) fail(errno);
    int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) fail(errno);
    if (::rename(part.c_str(), to.c_str()) != 0) fail(errno);
  } catch (...) {
    ::unlink(part.c_str());
    throw;
  }
}

}  // namespace lf
