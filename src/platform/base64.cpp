#include "platform/base64.h"

#include <boost/beast/core/detail/base64.hpp>

namespace lf {

namespace b64 = boost::beast::detail::base64;

std::string base64_encode(std::string_view bytes) {
  std::string out;
  base64_encode_append(bytes, out);
  return out;
}

void base64_encode_append(std::string_view bytes, std::string& out) {
  size_t start = out.size();
  out.resize(start + b64::encoded_size(bytes.size()));
  out.resize(start + b64::encode(out.data() + start, bytes.data(), bytes.size()));
}

std::optional<std::string> base64_decode(std::string_view text) {
  // Beast's decoder stops at the first byte outside the alphabet; treat that as malformed
  // unless it is the padding at the end.
  size_t body = text.size();
  while (body > 0 && text[body - 1] == '=' && text.size() - body < 2) --body;
  // Room for a last group written without its padding, too.
  std::string out((text.size() + 3) / 4 * 3, '\0');
  auto [written, read] = b64::decode(out.data(), text.data(), body);
  if (read != body) return std::nullopt;
  if (body % 4 == 1) return std::nullopt;
  out.resize(written);
  return out;
}

std::optional<std::string> base64_decode_padded(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const std::string_view body = text.substr(0, text.size() - padding);
  std::optional<std::string> bytes = base64_decode(body);
  if (!bytes || padding == 0) return bytes;
  // The group's last character carries 2 (one '=') or 4 (two '=') bits that encode nothing.
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::size_t last = alphabet.find(body.back());
  const std::size_t unused_bits_mask = padding == 1 ? 0x3 : 0xF;
  if (last == std::string_view::npos || (last & unused_bits_mask) != 0) return std::nullopt;
  return bytes;
}

}  // namespace lf
