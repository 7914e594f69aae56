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
  std::string out(b64::decoded_size(text.size()), '\0');
  auto [written, read] = b64::decode(out.data(), text.data(), body);
  if (read != body) return std::nullopt;
  if (body % 4 == 1) return std::nullopt;
  out.resize(written);
  return out;
}

}  // namespace lf
