#include "commands/capture/png_size.h"

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace lf {

namespace {

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

std::uint32_t big_endian_u32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

std::optional<ImageSize> png_size(const std::filesystem::path& path) {
  std::string bytes;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
  } catch (const std::exception&) {  // e.g. the path names a folder
    return std::nullopt;
  }
  if (bytes.size() < 24 || std::string_view(bytes).substr(0, 8) != kPngSignature)
    return std::nullopt;
  ImageSize size{big_endian_u32(bytes, 16), big_endian_u32(bytes, 20)};
  if (size.width == 0 || size.height == 0) return std::nullopt;
  return size;
}

}  // namespace lf
