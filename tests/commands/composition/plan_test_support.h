// Small fixtures for the composition tests: PNG headers and requests.
#pragma once

#include "commands/surface/records.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace lf::test {

// A file holding only a PNG signature and IHDR size: enough for the planner.
inline void write_png_header(const std::filesystem::path& path, std::uint32_t width,
                             std::uint32_t height) {
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xff);
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::vector<Subtitle> subtitle_texts(std::size_t count) {
  std::vector<Subtitle> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back({0, "Line " + std::to_string(i)});
  return out;
}

}  // namespace lf::test
