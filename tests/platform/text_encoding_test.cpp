#include "platform/encoding_labels.h"
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace lf {
namespace {

TEST(EncodingLabels, LooksUpLabelsWithoutCaseOrBlanks) {
  EXPECT_EQ(encoding_for_label("latin1"), "windows-1252");
  EXPECT_EQ(encoding_for_label("ISO-8859-1"), "windows-1252");
  EXPECT_EQ(encoding_for_label("us-ascii"), "windows-1252");
  EXPECT_EQ(encoding_for_label(" \tShift_JIS\n"), "Shift_JIS");
  EXPECT_EQ(encoding_for_label("x-sjis"), "Shift_JIS");
  EXPECT_EQ(encoding_for_label("gb2312"), "GBK");
  EXPECT_EQ(encoding_for_label("utf-16"), "UTF-16LE");
  EXPECT_EQ(encoding_for_label("iso-2022-kr"), "replacement");
  EXPECT_EQ(encoding_for_label("UTF8"), "UTF-8");
  EXPECT_EQ(encoding_for_label("utf-32"), std::nullopt);
  EXPECT_EQ(encoding_for_label("latin 1"), std::nullopt);
  EXPECT_EQ(encoding_for_label(""), std::nullopt);
}

struct DecodeCase {
  const char* encoding;
  std::string bytes;
  std::string expected;
};

// One distinctive character per encoding, so a converter ICU does not know would show.
TEST(TextEncoding, EveryEncodingDecodesThroughItsOwnTable) {
  const DecodeCase cases[] = {
      {"IBM866", "\x80", "\u0410"},
      {"ISO-8859-2", "\xA1", "\u0104"},
      {"ISO-8859-3", "\xA1", "\u0126"},
      {"ISO-8859-4", "\xA1", "\u0104"},
      {"ISO-8859-5", "\xB0", "\u0410"},
      {"ISO-8859-6", "\xC7", "\u0627"},
      {"ISO-8859-7", "\xC1", "\u0391"},
      {"ISO-8859-8", "\xE0", "\u05D0"},
      {"ISO-8859-8-I", "\xE0", "\u05D0"},
      {"ISO-8859-10", "\xA2", "\u0112"},
      {"ISO-8859-13", "\xA1", "\u201D"},
      {"ISO-8859-14", "\xA1", "\u1E02"},
      {"ISO-8859-15", "\xA4", "\u20AC"},
      {"ISO-8859-16", "\xA1\xE9\xFE", "\u0104\u00E9\u021B"},
      {"KOI8-R", "\xC1", "\u0430"},
      {"KOI8-U", "\xA4", "\u0454"},
      {"macintosh", "\x80", "\u00C4"},
      {"windows-874", "\xA1", "\u0E01"},
      {"windows-1250", "\x8A", "\u0160"},
      {"windows-1251", "\xC0", "\u0410"},
      {"windows-1252", "\x80\xE9", "\u20AC\u00E9"},
      {"windows-1253", "\xC1", "\u0391"},
      {"windows-1254", "\xD0", "\u011E"},
      {"windows-1255", "\xE0", "\u05D0"},
      {"windows-1256", "\xC7", "\u0627"},
      {"windows-1257", "\xC0", "\u0104"},
      {"windows-1258", "\xCC", "\u0300"},
      {"x-mac-cyrillic", "\x80", "\u0410"},
      {"GBK", "\xC4\xE3", "\u4F60"},
      {"gb18030", "\x81\x30\x81\x30", "\u0080"},
      {"Big5", "\xA4\x40", "\u4E00"},
      {"EUC-JP", "\xA4\xA2", "\u3042"},
      {"ISO-2022-JP", "\x1B$B$\"\x1B(B", "\u3042"},
      {"Shift_JIS", "\x82\xA0", "\u3042"},
      {"EUC-KR", "\xB0\xA1", "\uAC00"},
      {"UTF-16BE", std::string("\x00\x41\x30\x42", 4), "A\u3042"},
      {"UTF-16LE", std::string("\x41\x00\x42\x30", 4), "A\u3042"},
      {"x-user-defined", "a\x80", "a\uF780"},
      {"replacement", "anything", "\uFFFD"},
      {"UTF-8", "caf\xC3\xA9", "caf\u00E9"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_bytes(c.bytes, c.encoding), c.expected) << c.encoding;
}

TEST(TextEncoding, MalformedSequencesBecomeReplacementCharacters) {
  EXPECT_EQ(decode_bytes("a\xFF" "b", "UTF-8"), "a\uFFFD" "b");
  EXPECT_EQ(decode_bytes("\xE2\x82", "UTF-8"), "\uFFFD");  // a cut-off sequence: one mark
  EXPECT_EQ(decode_bytes("\x82", "Shift_JIS").find("\uFFFD"), 0u);
  EXPECT_EQ(decode_bytes("\x81", "windows-1252"), "\u0081");  // unused byte stays a C1 control
  EXPECT_EQ(decode_bytes(std::string("\x41\x00\x00", 3), "UTF-16LE"), "A\uFFFD");
  EXPECT_EQ(decode_bytes("", "replacement"), "");
}

// Where the Encoding Standard's decoders differ from older converter tables: an ASCII byte after
// a lead byte whose pair has no character starts the next character; Hong Kong characters in
// Big5 (four of them a letter with a combining mark); EUC-JP bytes that are no lead byte.
TEST(TextEncoding, DecodersFollowTheEncodingStandard) {
  const DecodeCase cases[] = {
      {"Shift_JIS", "Price \x85" "Abc total", "Price \uFFFD" "Abc total"},
      {"EUC-KR", "Price \xC9" "Abc total", "Price \uFFFD" "Abc total"},
      {"Big5", "Price \x85" "Abc total", "Price \uFFFD" "Abc total"},
      {"Big5", "\x87\x40\x88\x45\x89\x41", "\u43F0\U0002010C\U00021145"},
      {"Big5", "\x88\x62\x88\x64\x88\xA3\x88\xA5", "\u00CA\u0304\u00CA\u030C\u00EA\u0304\u00EA\u030C"},
      {"EUC-JP", "\x80\x8D" "a\x8E\xE0\x8F\xA1\xA1" "A", "\uFFFD\uFFFD" "a\uFFFD\uFFFD" "A"},
      {"EUC-JP", "\x8E\xB1\x8F\xB0\xA1", "\uFF71\u4E02"},
      {"KOI8-U", "\xAE\xBE", "\u045E\u040E"},
      {"windows-1255", "\xCA", "\u05BA"},
      {"windows-1253", "\xAA\xD2", "\uFFFD\uFFFD"},
      {"windows-874", "\xDB\xFC\x81", "\uFFFD\uFFFD\u0081"},
      // A four-byte gb18030 start cut short: its second and third bytes are read again.
      {"gb18030", "\x81\x30\x81" "A", "\uFFFD" "0\u4E04"},
      {"gb18030", "\xE3\x32\x9A\x35\x84\x31\xA5\x30", "\U0010FFFF\uFFFD"},
      {"ISO-2022-JP", "\x1B$B\x1B(BA", "\uFFFD" "A"},  // two escapes with nothing between
      {"ISO-2022-JP", "\x1B$A", "\uFFFD$A"},             // an unknown escape is read as text
      // What follows an unknown escape is read in the state of the last escape, errors included.
      {"ISO-2022-JP", "\x1B(I\x1B$", "\uFFFD\uFF64"},
      {"ISO-2022-JP", "\x1B$B\x1B$", "\uFFFD\uFFFD"},
      {"ISO-2022-JP", "\x1B$\x80" "A\x1B(\x0E", "\uFFFD$\uFFFD" "A\uFFFD(\uFFFD"},
      // A JIS X 0212 lead byte without its trail byte: the next character is JIS X 0208 again.
      {"EUC-JP", "\x8F\xD7\xFF" "W\xF0\xD5", "\uFFFD" "W\u52D2"},
      {"UTF-16LE", std::string("\x3D\xD8" "A\x00", 4), "\uFFFD" "A"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decode_bytes(c.bytes, c.encoding), c.expected) << c.encoding << " " << c.bytes;
}

TEST(TextEncoding, CharsetParameter) {
  EXPECT_EQ(content_type_charset("text/html; charset=Shift_JIS"), "Shift_JIS");
  EXPECT_EQ(content_type_charset("text/html;CHARSET=\"gbk\";q=1"), "gbk");
  EXPECT_EQ(content_type_charset("text/html; format=x; charset = latin1 "), "latin1");
  EXPECT_EQ(content_type_charset("text/html"), std::nullopt);
  EXPECT_EQ(content_type_charset(""), std::nullopt);
}

struct BodyCase {
  const char* content_type;
  std::string body;
  std::string expected;
};

TEST(TextEncoding, HttpBodyRules) {
  const BodyCase cases[] = {
      {"text/html; charset=Shift_JIS", "\x93\xFA\x96\x7B", "\u65E5\u672C"},
      {"text/html; charset=GBK", "\xC4\xE3\xBA\xC3", "\u4F60\u597D"},
      {"text/html; charset=latin1", "\x80 caf\xE9", "\u20AC caf\u00E9"},
      {"text/html", "caf\xC3\xA9", "caf\u00E9"},
      {"", "caf\xC3\xA9", "caf\u00E9"},
      {"text/html; charset=no-such-label", "caf\xC3\xA9", "caf\u00E9"},
      {"text/html; charset=utf-8", "bad \xC3 byte", "bad \uFFFD byte"},
      // A byte-order mark wins over the label and is dropped.
      {"text/html; charset=Shift_JIS", std::string("\xFF\xFE<\x00p\x00>\x00", 8), "<p>"},
      {"text/html; charset=latin1", std::string("\xFE\xFF\x00<\x30\x42", 6), "<\u3042"},
      {"text/html; charset=latin1", "\xEF\xBB\xBF\xC3\xA9", "\u00E9"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decode_http_body(c.content_type, c.body), c.expected) << c.content_type;
}

}  // namespace
}  // namespace lf
