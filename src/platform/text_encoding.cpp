/*
 * Turns HTTP bodies and raw bytes into UTF-8 text. decode_http_body first looks for a byte-order
 * mark. Without one, it reads the charset parameter through content_type_charset and maps that
 * label to an encoding name with encoding_for_label. It then hands the bytes to decode_bytes,
 * which tries the standard decoder and otherwise sanitizes the bytes as UTF-8.
 */
#include "platform/text_encoding.h"

#include "platform/encoding_decoders.h"
#include "platform/encoding_labels.h"
#include "platform/utf8.h"

namespace lf {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string_view trim_http_white_space(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string decode_bytes(std::string_view bytes, std::string_view encoding) {
  if (auto text = decode_with_standard_decoder(bytes, encoding)) return std::move(*text);
  return utf8_sanitize(bytes);  // UTF-8, whose malformed sequences follow the same rules
}

std::optional<std::string> content_type_charset(std::string_view content_type) {
  std::size_t semicolon = content_type.find(';');
  while (semicolon != std::string_view::npos) {
    std::string_view rest = content_type.substr(semicolon + 1);
    const std::size_t next = rest.find(';');
    std::string_view parameter = rest.substr(0, next);
    // Keeps `semicolon` as an absolute offset in `content_type`, or npos so this parameter is the
    // last; for "text/html; a=b; charset=x", 9 becomes 10 + 4 = 14.
    semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;

    const std::size_t equals = parameter.find('=');
    // A parameter with no "=" is skipped.
    if (equals == std::string_view::npos) continue;
    std::string name(trim_http_white_space(parameter.substr(0, equals)));
    for (char& c : name) c = ascii_lower(c);
    if (name != "charset") continue;
    std::string_view value = trim_http_white_space(parameter.substr(equals + 1));
    // Quotes are stripped only when both ends hold one; a lone `"` stays part of the value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // The first charset parameter wins, even when its value is empty.
    return std::string(value);
  }
  return std::nullopt;
}

std::string decode_http_body(std::string_view content_type, std::string_view body) {
  // A UTF-8 mark needs no decoder: the rest is only sanitized.
  if (body.starts_with("\xEF\xBB\xBF")) return utf8_sanitize(body.substr(3));
  if (body.starts_with("\xFF\xFE")) return decode_bytes(body.substr(2), "UTF-16LE");
  if (body.starts_with("\xFE\xFF")) return decode_bytes(body.substr(2), "UTF-16BE");
  std::string_view encoding = "UTF-8";
  if (auto charset = content_type_charset(content_type))
    if (auto known = encoding_for_label(*charset)) encoding = *known;
  return decode_bytes(body, encoding);
}

}  // namespace lf
