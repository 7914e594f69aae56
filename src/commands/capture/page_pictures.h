// The page's key pictures, downloaded and kept as `site_<i>.png` when usable.
#pragma once

#include "platform/runtime.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

// The extension of a picture recognised by its first bytes ("png", "jpg", "gif", "webp",
// "avif"), or none.
std::optional<std::string> picture_extension(std::string_view bytes);

// The decoded bytes of a "data:...;base64,..." address; none when it has no ";base64," or does
// not decode.
std::optional<std::string> data_url_bytes(std::string_view address);

// Whether an http(s) address may be fetched: the scheme is "http://" or "https://" exactly and
// its part before the first "?" does not end in ".svg".
bool fetchable_picture_address(std::string_view address);

// Downloads the pictures in order and keeps at most three usable ones (at least 8,000 bytes, a
// known type, at least 360 x 240 after conversion, not blank) as `site_<i>.png` in `shots_dir`,
// i being the address's position. Gives their paths; every failure skips one address.
Task<std::vector<std::string>> collect_page_pictures(std::vector<std::string> addresses,
                                                     std::filesystem::path shots_dir);

}  // namespace lf
