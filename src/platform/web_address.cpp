#include "platform/web_address.h"

#include "platform/utf8.h"
#include "platform/web_host.h"

#include <algorithm>
#include <vector>

namespace lf {

namespace {

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Besides controls, DEL and bytes beyond ASCII, which every part encodes, the characters
// Chromium percent-encodes in each part of an address.
constexpr std::string_view PATH_ENCODES = " \"<>^`{|}";
constexpr std::string_view QUERY_ENCODES = " \"'<>";
constexpr std::string_view USERINFO_ENCODES = " \"';<=>@[]^`{|}:";

void append_escaped(std::string& out, unsigned char byte) {
  static const char DIGITS[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(DIGITS[byte >> 4]);
  out.push_back(DIGITS[byte & 15]);
}

std::string percent_encoded(std::string_view text, std::string_view encodes) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || encodes.find(c) != std::string_view::npos)
      append_escaped(out, byte);
    else
      out.push_back(c);
  }
  return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

bool single_dot(std::string_view segment) {
  return segment == "." || equals_ignoring_case(segment, "%2e");
}

bool double_dot(std::string_view segment) {
  return segment == ".." || equals_ignoring_case(segment, ".%2e") ||
         equals_ignoring_case(segment, "%2e.") || equals_ignoring_case(segment, "%2e%2e");
}

// The path after the host ("" or starting with "/" or "\"), its dot segments resolved.
std::string canonical_path(std::string_view text) {
  if (!text.empty()) text.remove_prefix(1);
  std::vector<std::string> segments;
  for (;;) {
    const std::size_t slash = text.find_first_of("/\\");
    const std::string_view segment = text.substr(0, slash);
    const bool last = slash == std::string_view::npos;
    if (double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(percent_encoded(segment, PATH_ENCODES));
    }
    if (last) break;
    text.remove_prefix(slash + 1);
  }
  std::string out;
  for (const std::string& segment : segments) out += "/" + segment;
  return out;
}

// The port's digits, none when it is no number up to 65535.
std::optional<std::uint32_t> port_number(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) {
    if (!ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return value;
}

// The text the parser reads: malformed UTF-8 as U+FFFD, the ends trimmed, tabs and line breaks
// gone.
std::string cleaned(std::string_view address) {
  while (!address.empty() && static_cast<unsigned char>(address.front()) <= 0x20)
    address.remove_prefix(1);
  while (!address.empty() && static_cast<unsigned char>(address.back()) <= 0x20)
    address.remove_suffix(1);
  std::string text;
  for (char c : address)
    if (c != '\t' && c != '\n' && c != '\r') text.push_back(c);
  return utf8_sanitize(text);
}

// How many "/" or "\\" `text` begins with.
std::size_t leading_slashes(std::string_view text) {
  const std::size_t end = text.find_first_not_of("/\\");
  return end == std::string_view::npos ? text.size() : end;
}

}  // namespace

bool has_url_scheme(std::string_view address) {
  if (address.empty() || !ascii_alpha(address.front())) return false;
  for (std::size_t i = 1; i < address.size(); ++i) {
    const char c = address[i];
    if (c == ':') return true;
    if (!ascii_alpha(c) && !ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

std::optional<WebAddressReading> read_web_address(std::string_view address) {
  const std::string text = cleaned(address);
  if (!has_url_scheme(text)) return std::nullopt;
  const std::size_t colon = text.find(':');
  WebAddress out;
  for (char c : text.substr(0, colon)) out.scheme.push_back(static_cast<char>(c | 0x20));
  if (out.scheme != "http" && out.scheme != "https") return std::nullopt;

  // "http:host", "http:/host", "http:\\host" and "http:///host" all name the host.
  std::string_view rest = std::string_view(text).substr(colon + 1);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  rest = rest.substr(0, rest.find('#'));
  const std::size_t authority_end = rest.find_first_of("/\\?");
  std::string_view authority = rest.substr(0, authority_end);
  rest.remove_prefix(authority.size());

  // The last "@" ends the credentials; the first ":" in them ends the user name.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view credentials = authority.substr(0, at);
    const std::size_t split = credentials.find(':');
    out.username = percent_encoded(credentials.substr(0, split), USERINFO_ENCODES);
    if (split != std::string_view::npos)
      out.password = percent_encoded(credentials.substr(split + 1), USERINFO_ENCODES);
    authority.remove_prefix(at + 1);
  }

  // A ":" outside brackets starts the port.
  std::size_t port_colon = std::string_view::npos;
  bool in_brackets = false;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') in_brackets = true;
    if (authority[i] == ']') in_brackets = false;
    if (authority[i] == ':' && !in_brackets) {
      port_colon = i;
      break;
    }
  }
  const std::string_view host = authority.substr(0, port_colon);
  if (host.empty()) return AddressFault::missing_host;
  auto canonical_host = canonical_web_host(host);
  if (!canonical_host) return host.front() == '[' ? AddressFault::bad_ipv6 : AddressFault::bad_host;
  out.host = std::move(*canonical_host);
  if (port_colon != std::string_view::npos && port_colon + 1 < authority.size()) {
    const auto port = port_number(authority.substr(port_colon + 1));
    if (!port) return AddressFault::bad_port;
    const std::uint32_t default_port = out.scheme == "https" ? 443 : 80;
    if (*port != default_port) out.port = static_cast<std::uint16_t>(*port);
  }

  const std::size_t question = rest.find('?');
  out.path = canonical_path(rest.substr(0, question));
  if (question != std::string_view::npos)
    out.query = percent_encoded(rest.substr(question + 1), QUERY_ENCODES);
  return out;
}

std::optional<WebAddressReading> read_redirect_target(std::string_view location,
                                                      const WebAddress& from) {
  // The browser escapes what a header holds beyond ASCII before it parses it, so a byte that is
  // no UTF-8 reaches the server as it came.
  std::string escaped;
  for (char c : location) {
    if (static_cast<unsigned char>(c) >= 0x80)
      append_escaped(escaped, static_cast<unsigned char>(c));
    else
      escaped.push_back(c);
  }
  std::string text = cleaned(escaped);
  if (has_url_scheme(text)) {
    // "http:x" and "http:/x" on an http address are relative to it; "http://x" is not.
    const std::size_t colon = text.find(':');
    if (!equals_ignoring_case(std::string_view(text).substr(0, colon), from.scheme) ||
        leading_slashes(std::string_view(text).substr(colon + 1)) >= 2)
      return read_web_address(text);
    text.erase(0, colon + 1);
  }
  // Read whole, fragment included: cleaned again once cut, "//h/x #f" would lose its blank.
  if (leading_slashes(text) >= 2) return read_web_address(from.scheme + ":" + text);
  text.erase(std::min(text.find('#'), text.size()));

  WebAddress out = from;
  if (text.empty()) return out;  // "" and "#x" name the address itself
  const std::size_t question = text.find('?');
  const std::string_view path = std::string_view(text).substr(0, question);
  if (!path.empty()) {
    out.path = leading_slashes(path) > 0
                   ? canonical_path(path)
                   : canonical_path(from.path.substr(0, from.path.rfind('/') + 1) + std::string(path));
    out.query.reset();
  }
  if (question != std::string::npos)
    out.query = percent_encoded(std::string_view(text).substr(question + 1), QUERY_ENCODES);
  return out;
}

std::string web_address_text(const WebAddress& address) {
  std::string out = address.scheme + "://";
  if (!address.username.empty() || !address.password.empty()) {
    out += address.username;
    if (!address.password.empty()) out += ":" + address.password;
    out += "@";
  }
  out += address.host;
  if (address.port) out += ":" + std::to_string(*address.port);
  out += address.path;
  if (address.query) out += "?" + *address.query;
  return out;
}

}  // namespace lf
