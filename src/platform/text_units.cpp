/*
 * Converts between UTF-8 and code points, and counts and cuts texts by code point. Each loop
 * advances through next_char, which decodes one code point and moves the offset past it.
 * first_chars also asks grapheme_clusters where a cluster ends, so a cut does not split a
 * user-perceived character.
 */
#include "platform/text_units.h"

#include "platform/unicode_text.h"
#include "platform/utf8.h"

namespace lf {

std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) out += next_char(text, i);
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values past U+10FFFF become U+FFFD, so the bytes appended are well-formed
  // UTF-8.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Valid exactly when sanitizing changes nothing.
bool is_valid_utf8(std::string_view text) { return utf8_sanitize(text) == text; }

std::string trim_text(std::string_view text) { return std::string(trim_white_space(text)); }

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  // `count` rises once for each next_char call, so each malformed byte counts as one character.
  for (std::size_t i = 0; i < text.size(); ++count) next_char(text, i);
  return count;
}

std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t end = 0;
  for (std::size_t kept = 0; kept < n && end < text.size(); ++kept) next_char(text, end);
  if (end < text.size()) {
    // A character that goes on past the cut goes whole: its last code point decides (a break
    // never depends on more than one code point after it).
    std::size_t past = end;
    next_char(text, past);
    const std::u32string chars = code_points(text.substr(0, past));
    // `keep` counts the code points before the last cluster; for "e" plus U+0301 with n = 1, chars
    // holds both, one cluster of 2, so keep = 0.
    const std::size_t keep = chars.size() - grapheme_clusters(chars).back().size();
    // When the next code point starts its own cluster, keep equals n and the first cut stands.
    if (keep < n) {
      end = 0;
      for (std::size_t kept = 0; kept < keep; ++kept) next_char(text, end);
    }
  }
  return std::string(text.substr(0, end));
}

}  // namespace lf
