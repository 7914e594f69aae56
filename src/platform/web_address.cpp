#include "platform/web_address.h"

namespace lf {

namespace {

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The characters Chromium percent-encodes in a path and in a query (beside controls, blanks
// and bytes beyond ASCII, which both encode).
bool path_encodes(char c) {
  return c == '"' || c == '<' || c == '>' || c == '`' || c == '{' || c == '}' || c == '|' ||
         c == '^';
}
bool query_encodes(char c) { return c == '"' || c == '<' || c == '>' || c == '\''; }

void append_encoded(std::string& out, unsigned char byte) {
  static const char DIGITS[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(DIGITS[byte >> 4]);
  out.push_back(DIGITS[byte & 15]);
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

std::string browser_form_of_address(std::string_view address) {
  while (!address.empty() && static_cast<unsigned char>(address.front()) <= 0x20)
    address.remove_prefix(1);
  while (!address.empty() && static_cast<unsigned char>(address.back()) <= 0x20)
    address.remove_suffix(1);
  std::string text;
  for (char c : address)
    if (c != '\t' && c != '\n' && c != '\r') text.push_back(c);
  text = text.substr(0, text.find('#'));

  // The path begins after "scheme://authority"; an address of another shape is left to the
  // HTTP client to judge.
  const std::size_t authority = text.find("://");
  if (!has_url_scheme(text) || authority == std::string::npos || authority != text.find(':'))
    return text;
  std::string scheme = text.substr(0, authority);
  for (char& c : scheme) c = static_cast<char>(c | 0x20);
  const bool special = scheme == "http" || scheme == "https";
  std::size_t path = text.find_first_of(special ? "/?\\" : "/?", authority + 3);
  if (path == std::string::npos) return text;

  std::string out = text.substr(0, path);
  bool in_query = false;
  for (std::size_t i = path; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '?' && !in_query) {
      in_query = true;
      out.push_back(c);
    } else if (byte <= 0x20 || byte >= 0x7F || (in_query ? query_encodes(c) : path_encodes(c))) {
      append_encoded(out, byte);
    } else if (c == '\\' && special && !in_query) {
      out.push_back('/');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace lf
