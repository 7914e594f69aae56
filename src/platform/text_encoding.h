// Decoding bytes in the encodings of the WHATWG Encoding Standard into UTF-8 text, as browsers do.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lf {

// Decodes `bytes` in `encoding` (a name that `encoding_for_label` gives); every malformed or
// unmapped sequence becomes U+FFFD. An unknown name decodes as UTF-8.
std::string decode_bytes(std::string_view bytes, std::string_view encoding);

// The "charset" parameter of a Content-Type value (quotes removed), if there is one.
std::optional<std::string> content_type_charset(std::string_view content_type);

// The text of an HTTP body: a UTF-8, UTF-16LE or UTF-16BE byte-order mark wins and is dropped;
// otherwise the Content-Type charset looked up as a WHATWG label; UTF-8 when it is missing or
// unknown.
std::string decode_http_body(std::string_view content_type, std::string_view body);

}  // namespace lf
