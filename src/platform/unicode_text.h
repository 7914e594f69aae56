// Unicode-aware text helpers over UTF-8 (ICU): white space, case, letters and digits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lf {

// True for characters with the Unicode White_Space property.
bool is_white_space(char32_t c);
// True for Alphabetic characters or numbers (general categories Nd, Nl, No).
bool is_alphanumeric(char32_t c);

// The longest UTF-8 character, in bytes.
inline constexpr std::size_t MAX_UTF8_CHAR_BYTES = 4;

// Decodes the character starting at byte `i` (before the end) of UTF-8 text and moves `i` past it.
// Malformed bytes are returned as U+FFFD, one byte each.
char32_t next_char(std::string_view text, std::size_t& i);
// Moves `end` back over the character ending there and returns it (U+FFFD when malformed).
char32_t previous_char(std::string_view text, std::size_t& end);

// `text` without the characters at both ends for which `strip` holds (a view into `text`).
template <class Strip>
std::string_view trim_chars(std::string_view text, Strip strip) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!strip(next_char(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t before = end;
    if (!strip(previous_char(text, before))) break;
    end = before;
  }
  return text.substr(begin, end - begin);
}

// `text` without White_Space characters at both ends (a view into `text`).
std::string_view trim_white_space(std::string_view text);
// The maximal runs of non-white-space characters, in order.
std::vector<std::string_view> split_words(std::string_view text);
// Full Unicode lower-casing (root locale); may change byte lengths.
std::string lower_case(std::string_view text);
// The user-perceived characters of `text` (extended grapheme clusters: a base with its marks,
// joined emoji, flags, keycaps), in order, as views into `text`.
std::vector<std::u32string_view> grapheme_clusters(std::u32string_view text);

// `text` as it is drawn into a picture: composed to NFC, as a drawing that places no marks of its
// own draws a letter written with separate marks, or a syllable written in jamo, only in its
// precomposed form; without soft hyphens, which a browser draws only where a line breaks at one.
// A text with nothing to compose and no soft hyphen is kept byte for byte; in any other, malformed
// bytes become U+FFFD, one byte each, as they are drawn.
std::string drawn_form(std::string_view text);

// Where `text` may be cut so that it keeps at most `limit` bytes: the end of its last grapheme
// cluster (a character with its combining marks, a joined emoji, a flag) that ends by `limit`;
// the whole length when that is within `limit`. `text` must hold, whole, the character that
// `limit` falls on or starts: what follows the cut decides it.
std::size_t grapheme_cut(std::string_view text, std::size_t limit);

}  // namespace lf
