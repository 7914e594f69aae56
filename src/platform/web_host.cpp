#include "platform/web_host.h"

#include "platform/utf8.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

namespace lf {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
        hex_digit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

constexpr std::uint64_t PAST_IPV4 = std::uint64_t{1} << 32;

// One number of an IPv4 address: hexadecimal after "0x" (nothing after it reads as 0), octal
// after a leading "0", decimal otherwise. Values past 2^32 are held at 2^32 + 1, which no part
// may reach.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const int digit = hex_digit(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = std::min(value * radix + digit, PAST_IPV4 + 1);
  }
  return value;
}

// A host whose last label (a final empty one aside) is a number is an IPv4 address.
bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> labels = split_on_dots(host);
  if (labels.back().empty()) {
    if (labels.size() == 1) return false;
    labels.pop_back();
  }
  const std::string_view last = labels.back();
  const auto decimal = [](char c) { return c >= '0' && c <= '9'; };
  if (!last.empty() && std::all_of(last.begin(), last.end(), decimal))
    return true;
  return ipv4_number(last).has_value();
}

std::optional<std::string> ipv4_host(std::string_view host) {
  std::vector<std::string_view> labels = split_on_dots(host);
  if (labels.back().empty() && labels.size() > 1) labels.pop_back();
  if (labels.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view label : labels) {
    const auto number = ipv4_number(label);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last number fills the bytes the others leave.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out.push_back('.');
    out += std::to_string((address >> shift) & 255);
  }
  return out;
}

std::string hex_piece(unsigned value) {
  char digits[8];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value, 16).ptr);
}

// The eight pieces of an IPv6 address written in hexadecimal pieces, "::" at most once.
std::optional<std::array<unsigned, 8>> ipv6_pieces(std::string_view text) {
  std::array<unsigned, 8> pieces{};
  int piece = 0;
  int compress = -1;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  if (at(0) == ':') {
    if (at(1) != ':') return std::nullopt;
    i = 2;
    compress = ++piece;
  }
  while (i < text.size()) {
    if (piece == 8) return std::nullopt;
    if (text[i] == ':') {
      if (compress >= 0) return std::nullopt;
      ++i;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && hex_digit(at(i)) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_digit(text[i]));
      ++i;
      ++length;
    }
    if (i < text.size()) {
      if (text[i] != ':' || length == 0) return std::nullopt;
      if (++i == text.size()) return std::nullopt;
    }
    pieces[piece++] = value;
  }
  if (compress >= 0) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(pieces[piece], pieces[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return pieces;
}

// An IPv6 address in Chromium's reading: an IPv4 address may end it, as exactly four numbers
// that each read as IPv4 numbers do (hexadecimal and octal too) and fit a byte.
std::optional<std::string> ipv6_host(std::string_view inside) {
  std::string text(inside);
  const std::size_t last_colon = text.rfind(':');
  if (last_colon != std::string::npos && text.find('.', last_colon) != std::string::npos) {
    const auto parts = split_on_dots(std::string_view(text).substr(last_colon + 1));
    if (parts.size() != 4) return std::nullopt;
    unsigned bytes[4];
    for (std::size_t k = 0; k < 4; ++k) {
      const auto number = ipv4_number(parts[k]);
      if (!number || *number > 255) return std::nullopt;
      bytes[k] = static_cast<unsigned>(*number);
    }
    text = text.substr(0, last_colon + 1) + hex_piece(bytes[0] << 8 | bytes[1]) + ":" +
           hex_piece(bytes[2] << 8 | bytes[3]);
  }
  const auto pieces = ipv6_pieces(text);
  if (!pieces) return std::nullopt;

  // The first longest run of two or more zero pieces is written "::".
  int compress = -1, longest = 1;
  for (int start = 0; start < 8;) {
    int end = start;
    while (end < 8 && (*pieces)[end] == 0) ++end;
    if (end - start > longest) {
      compress = start;
      longest = end - start;
    }
    start = end == start ? start + 1 : end;
  }
  std::string out = "[";
  for (int k = 0; k < 8; ++k) {
    if (k == compress) {
      out += k == 0 ? "::" : ":";
      k += longest - 1;
      continue;
    }
    out += hex_piece((*pieces)[k]);
    if (k != 7) out.push_back(':');
  }
  return out + "]";
}

// UTS #46 processing as the URL standard asks for it: hyphens and DNS lengths unchecked,
// bidirectional and joiner rules checked, no transitional mapping, no STD3 restriction.
const UIDNA* url_idna() {
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                        UIDNA_NONTRANSITIONAL_TO_ASCII |
                                        UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                    &status);
    return U_SUCCESS(status) ? opened : nullptr;
  }();
  return idna;
}

constexpr std::uint32_t IGNORED_IDNA_ERRORS =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

std::optional<std::string> uts46_to_ascii(const std::string& domain) {
  const UIDNA* idna = url_idna();
  if (!idna) return std::nullopt;
  std::string out(domain.size() * 4 + 16, '\0');
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~IGNORED_IDNA_ERRORS) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
}

// Brackets and ":" pass here: they may belong to an IPv6 address, judged once the name is read.
bool forbidden_in_host(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) return true;
  return std::string_view("#%/<>?@\\^|").find(c) != std::string_view::npos;
}

bool all_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Chromium's pass over the ASCII characters of a host: letters lower-cased, a blank and "*"
// written escaped, forbidden characters refused; bytes beyond ASCII kept.
std::optional<std::string> host_characters(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ') {
      out += "%20";
    } else if (c == '*') {
      out += "%2A";
    } else if (forbidden_in_host(c)) {
      return std::nullopt;
    } else {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> canonical_web_host(std::string_view host) {
  const std::string decoded = percent_decoded(host);
  if (utf8_sanitize(decoded) != decoded) return std::nullopt;
  auto name = host_characters(decoded);
  // An international name goes through UTS #46 with those escapes in place, and the result
  // through the same pass again (its escapes decoded first). An all-ASCII name never does, so its
  // "xn--" labels stay unchecked, as in Chromium.
  if (name && !all_ascii(*name)) {
    const auto ascii = uts46_to_ascii(*name);
    if (!ascii) return std::nullopt;
    const std::string again = percent_decoded(*ascii);
    if (!all_ascii(again)) return std::nullopt;
    name = host_characters(again);
  }
  if (!name || name->empty()) return std::nullopt;
  // Only then is it known to be an address: brackets (even escaped or full-width ones) hold an
  // IPv6 address, a final number makes an IPv4 address.
  if (name->front() == '[') {
    if (name->size() < 2 || name->back() != ']') return std::nullopt;
    return ipv6_host(std::string_view(*name).substr(1, name->size() - 2));
  }
  if (name->find_first_of("[]:") != std::string::npos) return std::nullopt;
  if (ends_in_number(*name)) return ipv4_host(*name);
  return name;
}

}  // namespace lf
