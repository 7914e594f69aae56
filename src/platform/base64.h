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
// Decodes standard base64 exactly as RFC 4648 writes it: whole groups of four, padded with one
// or two '=' only at the end, and unused bits of the last group zero. nullopt otherwise.
std::optional<std::string> base64_decode_padded(std::string_view text);

}  // namespace lf
