// Base64 of RFC 4648 (standard alphabet, '=' padding, no line breaks).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lf {

std::string base64_encode(std::string_view bytes);
// Appends the base64 text of `bytes` to `out` (no intermediate copy for large inputs).
void base64_encode_append(std::string_view bytes, std::string& out);
// Decodes standard base64 (padding optional, white space not allowed); nullopt when malformed.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace lf
