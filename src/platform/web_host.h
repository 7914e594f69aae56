// The host of an http(s) address as Chromium's URL parser writes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lf {

// `host` as typed (percent-escapes and non-ASCII allowed) in its canonical form: a domain in
// lower case with non-ASCII labels in punycode, a dotted IPv4 address, or an IPv6 address in
// brackets. None when the browser refuses it (an empty host, a forbidden character, a bad
// number or a name that international domain rules reject).
std::optional<std::string> canonical_web_host(std::string_view host);

}  // namespace lf
