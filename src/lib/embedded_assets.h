// The front end carried inside the program: each file of the page's build folder, brotli-compressed
// at build time, looked up by its path and decompressed when served.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lf {

struct EmbeddedAsset {
  const char* path;  // relative to the build folder, '/'-separated, e.g. "assets/index.js"
  const unsigned char* data;
  std::size_t size;           // compressed
  std::size_t original_size;  // after decompression
};

// Tables sorted by path, written by the build (lumaframe-embed): the front end's files, and the
// application icons ("32x32.png", "128x128.png", ...).
extern const EmbeddedAsset FRONT_END_ASSETS[];
extern const std::size_t FRONT_END_ASSETS_COUNT;
extern const EmbeddedAsset ICON_ASSETS[];
extern const std::size_t ICON_ASSETS_COUNT;

using AssetTable = std::span<const EmbeddedAsset>;
AssetTable front_end_assets();
AssetTable icon_assets();

// The asset at `path` ("/index.html", "index.html"; "" and "/" name index.html), or null.
const EmbeddedAsset* find_asset(AssetTable table, std::string_view path);

// The asset's original bytes; nullopt when the stored bytes do not decompress to their size.
std::optional<std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace lf
