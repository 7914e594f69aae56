// UTF-8 helpers.
#pragma once

#include <string>
#include <string_view>

namespace lf {

// `bytes` with every malformed UTF-8 sequence replaced by U+FFFD.
std::string utf8_sanitize(std::string_view bytes);

}  // namespace lf
