/*
 * Reads a PNG file whole and inspects its bytes. png_size takes the width and height from fixed
 * offsets in the first chunk. png_layout walks every chunk to tell whether the file ends exactly
 * after IEND and whether it carries transparency.
 */
#include "commands/capture/png_size.h"

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace lf {

namespace {

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// Reads four bytes high first, so 00 00 04 38 gives 1080; the caller keeps at + 4 within the
// string.
std::uint32_t big_endian_u32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The whole file; none when it cannot be read.
std::optional<std::string> file_bytes(const std::filesystem::path& path) {
  std::string bytes;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
  } catch (const std::exception&) {  // e.g. the path names a folder
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

PngLayout png_layout(const std::filesystem::path& path) {
  PngLayout layout;
  const auto read = file_bytes(path);
  if (!read || std::string_view(*read).substr(0, 8) != kPngSignature) return layout;
  const std::string& bytes = *read;
  // Each chunk: length (4), type (4), data (length), CRC (4).
  std::size_t at = 8;
  // Twelve bytes is the smallest chunk (no data); when fewer are left before an IEND, the file
  // counts as cut short.
  while (bytes.size() - at >= 12) {
    const std::uint64_t length = big_endian_u32(bytes, at);
    const std::string_view type = std::string_view(bytes).substr(at + 4, 4);
    // A length past the remaining bytes ends the walk as not whole; the length is held in 64 bits,
    // so 12 + length cannot wrap.
    if (length > bytes.size() - at - 12) return layout;
    if (type == "IHDR" && length >= 10) {
      const auto colour_type = static_cast<unsigned char>(bytes[at + 8 + 9]);
      layout.transparent = layout.transparent || colour_type == 4 || colour_type == 6;
    }
    if (type == "tRNS") layout.transparent = true;
    at += 12 + length;
    if (type == "IEND") {
      // Bytes after IEND also make the file not whole.
      layout.whole = at == bytes.size();
      return layout;
    }
  }
  return layout;
}

std::optional<ImageSize> png_size(const std::filesystem::path& path) {
  const auto read = file_bytes(path);
  if (!read) return std::nullopt;
  const std::string& bytes = *read;
  if (bytes.size() < 24 || std::string_view(bytes).substr(0, 8) != kPngSignature)
    return std::nullopt;
  // Offsets 16 and 20 come from the 8 signature bytes, then the first chunk's 4-byte length and
  // 4-byte type before its data.
  ImageSize size{big_endian_u32(bytes, 16), big_endian_u32(bytes, 20)};
  if (size.width == 0 || size.height == 0) return std::nullopt;
  return size;
}

}  // namespace lf
