/*
 * UTF-8 helpers built on ICU's U8_ macros: decoding to code points, encoding one code point,
 * checking validity, trimming Unicode white space, and counting or cutting by code point. The
 * readers walk the bytes with an int32_t index and length taken from the view's size, and none of
 * them throws on ill-formed input.
 */
#include "commands/composition/text_units.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace lf {

namespace {

const uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

}  // namespace

std::u32string code_points(std::string_view text) {
  std::u32string out;
  int32_t i = 0, length = static_cast<int32_t>(text.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(bytes_of(text), i, length, c);
    // U8_NEXT sets a negative c for an ill-formed sequence and still moves past it, so each bad
    // sequence becomes one U+FFFD and decoding never stops early.
    out += c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  uint8_t buf[4];
  int32_t n = 0;
  UBool error = false;
  U8_APPEND(buf, n, 4, static_cast<UChar32>(c), error);
  // U8_APPEND flags surrogates and values above 0x10FFFF, and nothing is written for them; the one
  // recursive call encodes U+FFFD in their place.
  if (error) return append_utf8(out, U'\uFFFD');
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

bool is_valid_utf8(std::string_view text) {
  int32_t i = 0, length = static_cast<int32_t>(text.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(bytes_of(text), i, length, c);
    if (c < 0) return false;
  }
  return true;
}

bool is_unicode_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string trim_text(std::string_view text) {
  int32_t begin = 0, end = static_cast<int32_t>(text.size());
  while (begin < end) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes_of(text), next, end, c);
    // The scan stops at an ill-formed sequence as well as at the first non-space, so broken bytes
    // and everything after them are kept.
    if (c < 0 || !is_unicode_space(static_cast<char32_t>(c))) break;
    begin = next;
  }
  while (end > begin) {
    int32_t prev = end;
    UChar32 c;
    // U8_PREV steps back one code point without going below begin, so the backward scan never
    // re-reads what the forward scan removed.
    U8_PREV(bytes_of(text), begin, prev, c);
    if (c < 0 || !is_unicode_space(static_cast<char32_t>(c))) break;
    end = prev;
  }
  return std::string(text.substr(static_cast<std::size_t>(begin),
                                 static_cast<std::size_t>(end - begin)));
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  int32_t i = 0, length = static_cast<int32_t>(text.size());
  while (i < length) {
    U8_FWD_1(bytes_of(text), i, length);
    ++count;
  }
  return count;
}

std::string first_chars(std::string_view text, std::size_t n) {
  int32_t end = 0, length = static_cast<int32_t>(text.size());
  // Cuts on code point boundaries: first_chars("héllo", 2) keeps "hé", which is 3 bytes, and never
  // splits a multi-byte sequence.
  for (std::size_t kept = 0; kept < n && end < length; ++kept) U8_FWD_1(bytes_of(text), end, length);
  return std::string(text.substr(0, static_cast<std::size_t>(end)));
}

}  // namespace lf
