#include "platform/files.h"

#include "platform/base64.h"
#include "platform/failure.h"
#include "platform/utf8.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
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

fs::path temp_dir() {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : dir;
}

fs::path shots_dir() { return temp_dir() / "lumaframe_shots"; }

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

void write_file_bytes(const fs::path& path, std::string_view bytes) {
  OpenFile file(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(file.fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_with_errno(errno);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  int fd = file.fd;
  file.fd = -1;
  // A failed close can mean the data never reached the disk (NFS, quotas): report it.
  if (::close(fd) != 0) fail_with_errno(errno);
}

}  // namespace lf
