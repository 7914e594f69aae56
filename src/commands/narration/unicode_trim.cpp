#include "commands/narration/unicode_trim.h"

#include <cstddef>

namespace lf {

bool is_unicode_white_space(char32_t c) {
  // The White_Space property of the Unicode Character Database; the list has not changed
  // since Unicode 6.3.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes the character whose bytes are text[begin, end); malformed bytes decode to a value
// that is never white space.
char32_t decode(std::string_view text, std::size_t begin, std::size_t end) {
  auto lead = static_cast<unsigned char>(text[begin]);
  std::size_t length = end - begin;
  char32_t c;
  if (lead < 0x80 && length == 1) return lead;
  if ((lead & 0xE0) == 0xC0 && length == 2)
    c = lead & 0x1F;
  else if ((lead & 0xF0) == 0xE0 && length == 3)
    c = lead & 0x0F;
  else if ((lead & 0xF8) == 0xF0 && length == 4)
    c = lead & 0x07;
  else
    return 0xFFFD;
  for (std::size_t i = begin + 1; i < end; ++i)
    c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return c;
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin + 1;
    while (next < text.size() && next - begin < 4 && is_continuation(text[next])) ++next;
    if (!is_unicode_white_space(decode(text, begin, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && is_continuation(text[start])) --start;
    if (!is_unicode_white_space(decode(text, start, end))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace lf
