// Reading a typed web address the way Chromium's URL parser does before it loads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lf {

// True when `address` begins with a scheme: an ASCII letter, then letters, digits, "+", "-" or
// ".", then ":". "example.com/x" and "127.0.0.1:80/x" have none.
bool has_url_scheme(std::string_view address);

// An http or https address as the browser's URL parser leaves it; every part is ASCII and
// already percent-encoded as the browser sends it. The fragment is never sent, so not kept.
struct WebAddress {
  std::string scheme;    // "http" or "https"
  std::string username;  // empty when none
  std::string password;  // empty when none
  std::string host;      // see canonical_web_host
  std::optional<std::uint16_t> port;  // none for the scheme's default
  std::string path;                   // begins with "/"
  std::optional<std::string> query;   // without its "?"; empty when the address ends in "?"
};

// Why the browser refuses an http(s) address.
enum class AddressFault { missing_host, bad_host, bad_ipv6, bad_port };

using WebAddressReading = std::variant<WebAddress, AddressFault>;

// Reads `address` as Chromium reads an http or https address: C0 controls and blanks at both
// ends dropped, tabs and line breaks anywhere removed; the slashes after the scheme optional and
// "\" read as "/"; the host canonical; dot segments ("..", ".%2e", …) resolved; user name,
// password, path and query percent-encoded with the browser's sets. None when the address has
// another scheme or none at all.
std::optional<WebAddressReading> read_web_address(std::string_view address);

// Reads a redirect's Location as Chromium does, relative to the address `from` that answered
// with it: absolute ("http://h/p"), scheme-relative ("//h/p", "\\h\p"), path-absolute,
// path-relative with dot segments, query-only or fragment-only, with the cleaning and encoding of
// read_web_address; bytes beyond ASCII are percent-encoded first. None when it names another
// scheme, which this path does not load.
std::optional<WebAddressReading> read_redirect_target(std::string_view location,
                                                      const WebAddress& from);

// The address as text: scheme, "//", credentials, host, port, path and query.
std::string web_address_text(const WebAddress& address);

}  // namespace lf
