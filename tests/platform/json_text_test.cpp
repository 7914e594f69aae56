#include "platform/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace lf {
namespace {

using nlohmann::json;

// The replacement character's UTF-8 bytes, used to build each expected value.
const std::string FFFD = "\xEF\xBF\xBD";

TEST(ReadJsonText, ALoneSurrogateEscapeReadsAsAReplacementCharacter) {
  struct Case {
    std::string text, value;
  };
  // A high surrogate followed by a valid pair keeps the pair as one character. An escaped
  // backslash before "ud83d" makes it plain text, not an escape, so only real escapes are
  // replaced.
  const Case cases[] = {
      {R"("a\ud83d")", "a" + FFFD},
      {R"("\uDBFFz")", FFFD + "z"},
      {R"("\udc00\ud800")", FFFD + FFFD},
      {R"("\ud83d\ud83d\ude80")", FFFD + "\U0001F680"},
      {R"("\ud83d\u0041")", FFFD + "A"},
      {R"("\ud83d\\ude80")", FFFD + "\\ude80"},
      {R"("\\\ud83d")", "\\" + FFFD},
  };
  for (const Case& c : cases) EXPECT_EQ(read_json_text(c.text), json(c.value)) << c.text;
  EXPECT_EQ(read_json_text(R"({"k\udfff":["\ud800"]})"),
            json::parse(R"({"k\ufffd":["\ufffd"]})"));
}

// Everything else reads exactly as nlohmann reads it: values, escapes and refusals alike.
TEST(ReadJsonText, ReadsOtherTextAsTheLibraryDoes) {
  const std::string texts[] = {
      "{}", "[]", "null", "12.5e3", R"({"a":1,"a":2})", R"(["\n\t\"\\\/\b\f\r"])",
      R"("\u00e9\u4e2d\ud83d\ude80\uD83D\uDE80")", R"("\\ud83d")", R"("\\\\ud83d")",
      "\"\xF0\x9F\x9A\x80 caf\xC3\xA9\"", R"({"nested":[[{"x":[true,false]}]]})",
      // Not JSON, with and without escapes that look like surrogates.
      "", "{", R"({"a":"\ud83d)", R"("\ud83")", R"("\u")", R"("\)", R"(\ud83d)", "\"\xED\xA0\xBD\"",
      "\"\xFF\"", R"({"a":1,})", "nul", R"(["\x41"])",
  };
  for (const std::string& text : texts) {
    // With a null callback and exceptions off, parse returns a discarded value instead of
    // throwing, so invalid text can be compared too.
    const json expected = json::parse(text, nullptr, false);
    const json read = read_json_text(text);
    EXPECT_EQ(read.is_discarded(), expected.is_discarded()) << text;
    // Values are compared only when both sides parsed; for invalid text, agreeing on the discard
    // is the whole check.
    if (!expected.is_discarded()) EXPECT_EQ(read, expected) << text;
  }
}

}  // namespace
}  // namespace lf
