/*
 * Checks the base64 encoder, a lenient decoder and a strict padded decoder against fixed cases,
 * and checks that UTF-8 sanitizing replaces malformed bytes with U+FFFD. An empty optional from a
 * decoder means the text is refused.
 */
#include "platform/base64.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace lf {
namespace {

TEST(Base64, EncodesWithPaddingAndRoundTrips) {
  struct Case {
    std::string bytes, text;
  };
  std::vector<Case> cases = {
      {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"},
      {std::string("\0\xff\xfe", 3), "AP/+"}, {"not really a picture", "bm90IHJlYWxseSBhIHBpY3R1cmU="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.text);
    EXPECT_EQ(base64_decode(c.text), c.bytes);
    // Data URLs may leave the padding out.
    const std::string unpadded = c.text.substr(0, c.text.find('='));
    // For "YQ==", find returns 2, so unpadded is "YQ". With no '=', npos makes substr keep the
    // whole text.
    EXPECT_EQ(base64_decode(unpadded), c.bytes) << unpadded;
  }
  EXPECT_FALSE(base64_decode("YW*j"));
  // A lone "Y" carries six bits, too few for one byte.
  EXPECT_FALSE(base64_decode("Y"));
}

TEST(Base64, ThePaddedDecoderTakesOnlyWhatTheStandardWrites) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  // "QUJDQQ==" is accepted because its padding sits in the last group of four, while "QUJD===="
  // adds a group that is all padding.
  const std::vector<Case> cases = {
      {"", ""},           {"QQ==", "A"},         {"QUI=", "AB"},        {"QUJD", "ABC"},
      {"AP/+", std::string("\0\xff\xfe", 3)},
      {"QQ", std::nullopt},       // padding missing
      {"QQ=", std::nullopt},      // padding cut short
      {"QUJD==", std::nullopt},   // padding after a whole group
      {"QUI", std::nullopt},      {"Q", std::nullopt},       {"Q===", std::nullopt},
      {"====", std::nullopt},     {"QQ=A", std::nullopt},    {"Q=Q=", std::nullopt},
      {"QR==", std::nullopt},     // bits the padding says are unused are set
      {"QUJ=", std::nullopt},     {"QU I", std::nullopt},    {"QUJD\n", std::nullopt},
      {"QUJDQQ==", "ABCA"},       {"QUJD====", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(base64_decode_padded(c.text), c.bytes) << c.text;
}

TEST(Utf8, MalformedSequencesBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  std::vector<Case> cases = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + fffd + "b"},
      {"\xC0\xAF", fffd + fffd},            // overlong
      {"\xED\xA0\x80", fffd + fffd + fffd},  // surrogate
      {"\xE4\xB8", fffd},                   // truncated: one replacement for the maximal part
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
  };
  // A byte that cannot start a valid sequence gets its own replacement, so "\xC0\xAF" yields two.
  // The cut-off prefix "\xE4\xB8" yields one.
  for (const auto& c : cases) EXPECT_EQ(utf8_sanitize(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace lf
