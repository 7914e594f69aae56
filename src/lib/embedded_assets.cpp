/*
 * Looks up build-time asset tables by path and inflates an entry's brotli bytes into a string
 * sized by its recorded original length. find_asset's binary search depends on each table being
 * sorted by path.
 */
#include "lib/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace lf {

AssetTable front_end_assets() { return {FRONT_END_ASSETS, FRONT_END_ASSETS_COUNT}; }
AssetTable icon_assets() { return {ICON_ASSETS, ICON_ASSETS_COUNT}; }

const EmbeddedAsset* find_asset(AssetTable table, std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // Every leading slash is stripped first, so "//a.js" finds "a.js", and a path that was only
  // slashes names index.html.
  if (path.empty()) path = "index.html";
  const auto it = std::lower_bound(
      table.begin(), table.end(), path,
      [](const EmbeddedAsset& a, std::string_view p) { return std::string_view(a.path) < p; });
  if (it != table.end() && std::string_view(it->path) == path) return &*it;
  return nullptr;
}

std::optional<std::string> decompress_asset(const EmbeddedAsset& asset) {
  std::string out(asset.original_size, '\0');
  size_t size = out.size();
  const auto result = BrotliDecoderDecompress(asset.size, asset.data, &size,
                                              reinterpret_cast<uint8_t*>(out.data()));
  // A stream that is corrupt, or that decodes to fewer bytes than recorded, gives nullopt rather
  // than a zero-padded string.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.original_size) return std::nullopt;
  return out;
}

}  // namespace lf
