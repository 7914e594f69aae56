#include "platform/unicode_text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>

namespace lf {

namespace {

// No two code points of these grapheme break classes join into one character (a Hangul syllable
// joins only the jamo after it, CR only LF): a text of them has a character for each code point.
bool in_unjoinable_class(char32_t c) {
  if (c < 0x80) return c != U'\r';
  switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_OTHER:
    case U_GCB_CONTROL:
    case U_GCB_LF:
    case U_GCB_LV:
    case U_GCB_LVT:
      return true;
    default:
      return false;
  }
}

std::vector<std::u32string_view> each_code_point(std::u32string_view text) {
  std::vector<std::u32string_view> clusters;
  clusters.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) clusters.push_back(text.substr(i, 1));
  return clusters;
}

}  // namespace

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool is_alphanumeric(char32_t c) {
  const auto u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  switch (u_charType(u)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

char32_t next_char(std::string_view text, std::size_t& i) {
  UChar32 c = 0;
  const auto length = static_cast<int32_t>(text.size());
  auto at = static_cast<int32_t>(i);
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), at, length, c);
  i = static_cast<std::size_t>(at);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

char32_t previous_char(std::string_view text, std::size_t& end) {
  UChar32 c = 0;
  auto at = static_cast<int32_t>(end);
  U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, at, c);
  end = static_cast<std::size_t>(at);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

std::string_view trim_white_space(std::string_view text) {
  return trim_chars(text, is_white_space);
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  std::size_t word_start = std::string_view::npos;
  while (i < text.size()) {
    const std::size_t at = i;
    const bool white = is_white_space(next_char(text, i));
    if (white && word_start != std::string_view::npos) {
      words.push_back(text.substr(word_start, at - word_start));
      word_start = std::string_view::npos;
    } else if (!white && word_start == std::string_view::npos) {
      word_start = at;
    }
  }
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

std::string lower_case(std::string_view text) {
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  std::string out;
  if (ascii) {  // the common case, without the round trip through UTF-16
    out.reserve(text.size());
    for (char c : text) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    return out;
  }
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::vector<std::u32string_view> grapheme_clusters(std::u32string_view text) {
  // Most texts need no break iterator, whose making is the costly part.
  if (std::all_of(text.begin(), text.end(), in_unjoinable_class)) return each_code_point(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without ICU's break rules (its data missing), each code point stands alone.
  if (U_FAILURE(status)) return each_code_point(text);
  std::vector<std::u32string_view> clusters;
  // One UTF-16 unit or two per code point (an invalid one becomes U+FFFD): the code points of
  // each cluster are counted on.
  const icu::UnicodeString units = icu::UnicodeString::fromUTF32(
      reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()));
  breaks->setText(units);
  std::size_t start = 0;
  for (int32_t from = breaks->first(), to = breaks->next(); to != icu::BreakIterator::DONE;
       from = to, to = breaks->next()) {
    const auto length = static_cast<std::size_t>(units.countChar32(from, to - from));
    clusters.push_back(text.substr(start, length));
    start += length;
  }
  return clusters;
}

}  // namespace lf
