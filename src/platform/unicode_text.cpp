#include "platform/unicode_text.h"

#include "platform/text_units.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace lf {

namespace {

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The last character boundary at or before `limit`: the cut when ICU cannot be used.
std::size_t character_cut(std::string_view text, std::size_t limit) {
  while (limit > 0 && is_continuation_byte(text[limit])) --limit;
  return limit;
}

// Lower-cased through UTF-16 in pieces of about this many bytes.
constexpr std::size_t LOWER_CASE_PIECE = std::size_t{1} << 20;

// The end of the piece of `text` that starts at `begin`: just after the last white space within
// about LOWER_CASE_PIECE bytes, so no word (a final sigma's context) is split; at a character
// boundary when the piece holds no white space.
std::size_t lower_case_piece_end(std::string_view text, std::size_t begin) {
  if (text.size() - begin <= LOWER_CASE_PIECE) return text.size();
  const std::size_t limit = character_cut(text, begin + LOWER_CASE_PIECE);
  for (std::size_t end = limit; end > begin + LOWER_CASE_PIECE / 2;) {
    const std::size_t after = end;
    if (is_white_space(previous_char(text, end))) return after;
  }
  return limit > begin ? limit : begin + LOWER_CASE_PIECE;  // only malformed bytes
}

// Grapheme boundaries are looked for in this much text before the cut: a cluster is a few
// characters, and a run of flags longer than this is read from where the window starts.
constexpr std::size_t GRAPHEME_WINDOW = std::size_t{1} << 16;

// ICU's grapheme cluster rules, made once per thread: making a break iterator costs far more
// than using one. None when ICU's data is missing.
icu::BreakIterator* grapheme_breaks() {
  thread_local const std::unique_ptr<icu::BreakIterator> breaks = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  return breaks.get();
}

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

// ICU takes offsets and lengths as int32_t; texts may be longer than that. A character is read
// through a window of the text around it, MAX_UTF8_CHAR_BYTES long.
char32_t next_char(std::string_view text, std::size_t& i) {
  const std::string_view window = text.substr(i, MAX_UTF8_CHAR_BYTES);
  UChar32 c = 0;
  int32_t at = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(window.data()), at,
          static_cast<int32_t>(window.size()), c);
  i += static_cast<std::size_t>(at);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

char32_t previous_char(std::string_view text, std::size_t& end) {
  // ICU looks back at most three bytes past the one before `end`.
  const std::size_t from = end > MAX_UTF8_CHAR_BYTES ? end - MAX_UTF8_CHAR_BYTES : 0;
  const std::string_view window = text.substr(from, end - from);
  UChar32 c = 0;
  auto at = static_cast<int32_t>(window.size());
  U8_PREV(reinterpret_cast<const uint8_t*>(window.data()), 0, at, c);
  end = from + static_cast<std::size_t>(at);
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
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = lower_case_piece_end(text, begin);
    icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data() + begin, static_cast<int32_t>(end - begin)))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    begin = end;
  }
  return out;
}

std::string drawn_form(std::string_view text) {
  constexpr char32_t kSoftHyphen = 0xAD;
  // Most texts are ASCII: nothing to compose, no soft hyphen.
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // Without ICU's data, or past the lengths ICU takes, the text is drawn as written, less its
  // soft hyphens.
  if (U_FAILURE(status) || text.size() > static_cast<std::size_t>(INT32_MAX)) nfc = nullptr;
  if (nfc && text.find("\u00AD") == std::string_view::npos &&
      nfc->isNormalizedUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                            status) &&
      U_SUCCESS(status))
    return std::string(text);
  std::u32string chars;
  chars.reserve(text.size());
  for (std::size_t i = 0; i < text.size();)
    if (const char32_t c = next_char(text, i); c != kSoftHyphen) chars += c;
  std::string out;
  if (!nfc) {
    for (char32_t c : chars) append_utf8(out, c);
    return out;
  }
  const icu::UnicodeString units = icu::UnicodeString::fromUTF32(
      reinterpret_cast<const UChar32*>(chars.data()), static_cast<int32_t>(chars.size()));
  status = U_ZERO_ERROR;
  const icu::UnicodeString composed = nfc->normalize(units, status);
  (U_SUCCESS(status) ? composed : units).toUTF8String(out);
  return out;
}

std::vector<std::u32string_view> grapheme_clusters(std::u32string_view text) {
  // Most texts need no break iterator.
  if (std::all_of(text.begin(), text.end(), in_unjoinable_class)) return each_code_point(text);
  icu::BreakIterator* breaks = grapheme_breaks();
  // Without ICU's break rules (its data missing), each code point stands alone.
  if (!breaks) return each_code_point(text);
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

std::size_t grapheme_cut(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  limit = character_cut(text, limit);  // ICU reads an offset inside a character as its start
  std::size_t from = limit > GRAPHEME_WINDOW ? limit - GRAPHEME_WINDOW : 0;
  while (from < limit && is_continuation_byte(text[from])) ++from;
  const std::string_view window = text.substr(from, limit - from + MAX_UTF8_CHAR_BYTES);
  icu::BreakIterator* graphemes = grapheme_breaks();
  if (!graphemes) return limit;
  UErrorCode status = U_ZERO_ERROR;
  UText* utext =
      utext_openUTF8(nullptr, window.data(), static_cast<int64_t>(window.size()), &status);
  graphemes->setText(utext, status);
  std::size_t cut = limit;
  if (U_SUCCESS(status)) {
    const auto at = static_cast<int32_t>(limit - from);
    const int32_t boundary = graphemes->isBoundary(at) ? at : graphemes->preceding(at);
    if (boundary != icu::BreakIterator::DONE) cut = from + static_cast<std::size_t>(boundary);
  }
  utext_close(utext);
  return cut;
}

}  // namespace lf
