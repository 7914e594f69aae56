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

// What the chunks of a PNG file say beyond its size.
struct PngLayout {
  bool whole = false;        // the chunks fit the file exactly and the last one is IEND
  bool transparent = false;  // a colour type with alpha, or a tRNS chunk
};
// Reads the file's chunk layout (not their contents); a file cut short by a write that did not
// complete is not whole. Anything that is not a PNG file gives the default (not whole).
PngLayout png_layout(const std::filesystem::path& path);
inline bool png_is_whole(const std::filesystem::path& path) { return png_layout(path).whole; }

}  // namespace lf
