// Base64 of RFC 4648 (standard alphabet, '=' padding, no line breaks).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lf {

std::string base64_encode(std::string_view bytes);
// Decodes standard base64 (padding optional, white space not allowed); nullopt when malformed.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace lf
