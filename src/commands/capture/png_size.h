// The width and height of a PNG file, read from its header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace lf {

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The size in the IHDR fields of a PNG file; none when the file cannot be read, is not a PNG,
// or names a zero width or height.
std::optional<ImageSize> png_size(const std::filesystem::path& path);

}  // namespace lf
