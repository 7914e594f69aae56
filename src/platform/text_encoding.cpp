#include "platform/text_encoding.h"

#include "platform/encoding_labels.h"
#include "platform/utf8.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include <memory>
#include <utility>
#include <vector>

namespace lf {

namespace {

struct ConverterName {
  std::string_view encoding;
  const char* icu_name;
};

// ICU converters for the standard's encodings. GBK decodes with the gb18030 decoder, as the
// standard says; the logical and visual Hebrew forms share one table.
constexpr ConverterName CONVERTERS[] = {
    {"IBM866", "ibm-866_P100-1995"},
    {"ISO-8859-2", "ISO-8859-2"},
    {"ISO-8859-3", "ISO-8859-3"},
    {"ISO-8859-4", "ISO-8859-4"},
    {"ISO-8859-5", "ISO-8859-5"},
    {"ISO-8859-6", "ISO-8859-6"},
    {"ISO-8859-7", "ISO-8859-7"},
    {"ISO-8859-8", "ISO-8859-8"},
    {"ISO-8859-8-I", "ISO-8859-8"},
    {"ISO-8859-10", "iso-8859_10-1998"},
    {"ISO-8859-13", "ISO-8859-13"},
    {"ISO-8859-14", "iso-8859_14-1998"},
    {"ISO-8859-15", "ISO-8859-15"},
    {"KOI8-R", "KOI8-R"},
    {"KOI8-U", "KOI8-U"},
    {"macintosh", "macintosh"},
    {"windows-874", "windows-874"},
    {"windows-1250", "windows-1250"},
    {"windows-1251", "windows-1251"},
    {"windows-1252", "windows-1252"},
    {"windows-1253", "windows-1253"},
    {"windows-1254", "windows-1254"},
    {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"},
    {"windows-1257", "windows-1257"},
    {"windows-1258", "windows-1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic"},
    {"GBK", "gb18030"},
    {"gb18030", "gb18030"},
    {"Big5", "Big5-HKSCS"},
    {"EUC-JP", "EUC-JP"},
    {"ISO-2022-JP", "ISO_2022,locale=ja,version=0"},
    {"Shift_JIS", "Shift_JIS"},
    {"EUC-KR", "windows-949"},
    {"UTF-16BE", "UTF-16BE"},
    {"UTF-16LE", "UTF-16LE"},
};

struct SubstitutionContext {
  bool c1_passthrough;  // windows-1252 leaves its five unused bytes as C1 controls
};

// Writes U+FFFD for every malformed or unmapped sequence (ICU's own substitution would give
// U+001A for some single-byte tables).
void substitute_replacement(const void* context, UConverterToUnicodeArgs* args,
                            const char* units, int32_t length, UConverterCallbackReason reason,
                            UErrorCode* error) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  const auto* ctx = static_cast<const SubstitutionContext*>(context);
  UChar replacement = 0xFFFD;
  if (ctx->c1_passthrough && reason == UCNV_UNASSIGNED && length == 1) {
    const auto byte = static_cast<unsigned char>(units[0]);
    if (byte >= 0x80 && byte <= 0x9F) replacement = byte;
  }
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

std::optional<std::string> decode_with_icu(std::string_view bytes, const char* icu_name,
                                           bool c1_passthrough) {
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(icu_name, &error));
  if (U_FAILURE(error)) return std::nullopt;
  SubstitutionContext context{c1_passthrough};
  ucnv_setToUCallBack(converter.get(), substitute_replacement, &context, nullptr, nullptr, &error);
  if (U_FAILURE(error)) return std::nullopt;

  std::u16string units;
  units.resize(bytes.size() * 2 + 16);  // no encoding yields more than two units per byte
  UChar* target = reinterpret_cast<UChar*>(units.data());
  UChar* const target_start = target;
  const char* source = bytes.data();
  ucnv_toUnicode(converter.get(), &target, target_start + units.size(), &source,
                 bytes.data() + bytes.size(), nullptr, true, &error);
  if (U_FAILURE(error)) return std::nullopt;
  units.resize(static_cast<std::size_t>(target - target_start));

  std::string out;
  icu::UnicodeString(false, reinterpret_cast<const UChar*>(units.data()),
                     static_cast<int32_t>(units.size()))
      .toUTF8String(out);
  return out;
}

std::string decode_user_defined(std::string_view bytes) {
  std::string out;
  for (unsigned char byte : bytes) {
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
    } else {  // U+F780 + (byte - 0x80), three bytes of UTF-8
      const unsigned code = 0xF780 + (byte - 0x80);
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

// ICU has no ISO-8859-16 table: its upper half, where it differs from Latin-1.
constexpr std::pair<unsigned char, char16_t> ISO_8859_16_HIGH[] = {
    {0xA1, 0x0104}, {0xA2, 0x0105}, {0xA3, 0x0141}, {0xA4, 0x20AC}, {0xA5, 0x201E},
    {0xA6, 0x0160}, {0xA8, 0x0161}, {0xAA, 0x0218}, {0xAC, 0x0179}, {0xAE, 0x017A},
    {0xAF, 0x017B}, {0xB2, 0x010C}, {0xB3, 0x0142}, {0xB4, 0x017D}, {0xB5, 0x201D},
    {0xB8, 0x017E}, {0xB9, 0x010D}, {0xBA, 0x0219}, {0xBC, 0x0152}, {0xBD, 0x0153},
    {0xBE, 0x0178}, {0xBF, 0x017C}, {0xC3, 0x0102}, {0xC5, 0x0106}, {0xD0, 0x0110},
    {0xD1, 0x0143}, {0xD5, 0x0150}, {0xD7, 0x015A}, {0xD8, 0x0170}, {0xDD, 0x0118},
    {0xDE, 0x021A}, {0xE3, 0x0103}, {0xE5, 0x0107}, {0xF0, 0x0111}, {0xF1, 0x0144},
    {0xF5, 0x0151}, {0xF7, 0x015B}, {0xF8, 0x0171}, {0xFD, 0x0119}, {0xFE, 0x021B},
};

std::string decode_iso_8859_16(std::string_view bytes) {
  icu::UnicodeString text;
  for (unsigned char byte : bytes) {
    char16_t unit = byte;
    for (const auto& [from, to] : ISO_8859_16_HIGH)
      if (from == byte) unit = to;
    text.append(static_cast<UChar>(unit));
  }
  std::string out;
  text.toUTF8String(out);
  return out;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string_view trim_http_white_space(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string decode_bytes(std::string_view bytes, std::string_view encoding) {
  if (encoding == "replacement") return bytes.empty() ? std::string() : std::string("\xEF\xBF\xBD");
  if (encoding == "x-user-defined") return decode_user_defined(bytes);
  if (encoding == "ISO-8859-16") return decode_iso_8859_16(bytes);
  for (const auto& entry : CONVERTERS) {
    if (entry.encoding != encoding) continue;
    if (auto text = decode_with_icu(bytes, entry.icu_name, encoding == "windows-1252")) return *text;
    break;
  }
  return utf8_sanitize(bytes);
}

std::optional<std::string> content_type_charset(std::string_view content_type) {
  std::size_t semicolon = content_type.find(';');
  while (semicolon != std::string_view::npos) {
    std::string_view rest = content_type.substr(semicolon + 1);
    const std::size_t next = rest.find(';');
    std::string_view parameter = rest.substr(0, next);
    semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;

    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    std::string name(trim_http_white_space(parameter.substr(0, equals)));
    for (char& c : name) c = ascii_lower(c);
    if (name != "charset") continue;
    std::string_view value = trim_http_white_space(parameter.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return std::nullopt;
}

std::string decode_http_body(std::string_view content_type, std::string_view body) {
  if (body.starts_with("\xEF\xBB\xBF")) return utf8_sanitize(body.substr(3));
  if (body.starts_with("\xFF\xFE")) return decode_bytes(body.substr(2), "UTF-16LE");
  if (body.starts_with("\xFE\xFF")) return decode_bytes(body.substr(2), "UTF-16BE");
  std::string_view encoding = "UTF-8";
  if (auto charset = content_type_charset(content_type))
    if (auto known = encoding_for_label(*charset)) encoding = *known;
  return decode_bytes(body, encoding);
}

}  // namespace lf
