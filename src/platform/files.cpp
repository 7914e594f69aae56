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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure(std::generic_category().message(errno));
  // Read straight into a buffer of the file's size (grown only if the file grows meanwhile), so
  // a large file is held once, not twice during reallocation.
  struct stat st {};
  size_t capacity = (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ? static_cast<size_t>(st.st_size) : 0;
  std::string data(capacity + 1, '\0');
  size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2 + 65536);
    ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      throw Failure(std::generic_category().message(e));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  data.resize(used);
  return data;
}

void append_file_base64(const fs::path& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure(std::generic_category().message(errno));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    size_t wanted = out.size() + (static_cast<size_t>(st.st_size) + 2) / 3 * 4 + 2;
    if (wanted > out.capacity()) out.reserve(wanted);
    advise_huge_pages(out);
  }
  // Pieces are a multiple of 3 bytes, so their base64 texts join without padding in between.
  std::string piece(3 << 20, '\0');
  size_t filled = 0;
  for (;;) {
    ssize_t n = ::read(fd, piece.data() + filled, piece.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      throw Failure(std::generic_category().message(e));
    }
    filled += static_cast<size_t>(n);
    if (n == 0 || filled == piece.size()) {
      base64_encode_append(std::string_view(piece.data(), filled), out);
      if (n == 0) break;
      filled = 0;
    }
  }
  ::close(fd);
}

void write_file_bytes(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw Failure(std::generic_category().message(errno));
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      throw Failure(std::generic_category().message(e));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::close(fd) != 0) throw Failure(std::generic_category().message(errno));
}

}  // namespace lf
