/*
 * Checks that the result writers emit compact JSON with keys in declaration order and escape
 * strings exactly. Invalid UTF-8 becomes a replacement character rather than an error.
 * emit_progress sends a "progress" event whose payload keys are in byte order, and it never lets a
 * missing or throwing listener reach the caller.
 */
#include "commands/surface/app_handle.h"
#include "commands/surface/result_writing.h"

#include <gtest/gtest.h>

namespace lf {
namespace {

TEST(ResultWriting, EnvCheckIsCompactAndOrdered) {
  EnvCheck check;
  check.ffmpeg = true;
  // An unset browser is written as null, and tts keeps its false default.
  EXPECT_EQ(write_env_check(check), R"({"ffmpeg":true,"tts":false,"browser":null})");
  check.browser = "chromium";
  EXPECT_EQ(write_env_check(check), R"({"ffmpeg":true,"tts":false,"browser":"chromium"})");
}

TEST(ResultWriting, EmptyCrawlResultCarriesAllKeysInDeclarationOrder) {
  EXPECT_EQ(write_crawl_result(CrawlResult{}),
            R"({"title":"","description":"","h1":"","h2s":[],"paragraphs":[],)"
            R"("screenshot_paths":[],"cleaned_text":"","highlights":{"prices":[],"ratings":[],)"
            R"("features":[],"ctas":[],"logos":[]},"brand_colors":[],"site_image_paths":[]})");
}

TEST(ResultWriting, StringEscapes) {
  ScriptResult r;
  // This holds a quote, a backslash, a literal backslash-n, a newline, a tab, a control byte, a
  // slash, DEL and a two-byte UTF-8 character.
  r.hook = "q\"b\\n\nt\t\x01/\x7f\xC3\xA9";
  std::string text = write_script_result(r);
  // Only the quote, backslash, newline, tab and control byte are escaped. The slash, DEL and UTF-8
  // bytes pass through unchanged.
  EXPECT_NE(text.find(R"("hook":"q\"b\\n\nt\t\u0001/)" "\x7f\xC3\xA9" R"(")"), std::string::npos)
      << text;
  // The tail is 33 characters long, so matching at size minus 33 proves source and fallback_reason
  // close the object.
  EXPECT_EQ(text.rfind(R"("source":"","fallback_reason":""})"), text.size() - 33);
}

TEST(ResultWriting, InvalidUtf8IsReplacedRatherThanFailing) {
  // 0xFF can't start a UTF-8 sequence and becomes U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(json_string_text("a\xFF"), "\"a\xEF\xBF\xBD\"");
}

TEST(ResultWriting, HighlightsText) {
  Highlights h;
  h.prices = {"$9"};
  h.logos = {"Acme"};
  EXPECT_EQ(highlights_json_text(h),
            R"({"prices":["$9"],"ratings":[],"features":[],"ctas":[],"logos":["Acme"]})");
}

TEST(Progress, PayloadKeysInByteOrder) {
  std::vector<std::pair<std::string, std::string>> sent;
  AppHandle app{[&](std::string_view event, std::string payload) {
    sent.emplace_back(std::string(event), std::move(payload));
  }};
  emit_progress(app, "crawl", 40, "Taking \"shots\"");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "progress");
  // The keys come out sorted as message, percent, step, not in the order the arguments are passed.
  EXPECT_EQ(sent[0].second, R"({"message":"Taking \"shots\"","percent":40,"step":"crawl"})");
  // A handle without a listener, or one that throws, does not disturb the caller.
  emit_progress(AppHandle{}, "tts", 10, "x");
  AppHandle throwing{[](std::string_view, std::string) { throw std::runtime_error("gone"); }};
  EXPECT_NO_THROW(emit_progress(throwing, "tts", 10, "x"));
}

}  // namespace
}  // namespace lf

namespace lf {
namespace {

TEST(ResultWriting, TakenStringsAreQuotedOrEscapedAsNeeded) {
  std::string long_plain(1000, 'A');
  // Text with no special byte comes back merely quoted.
  EXPECT_EQ(json_string_take(std::string(long_plain)), "\"" + long_plain + "\"");
  // A byte that needs care anywhere, at every offset within a word, takes the escaping path.
  for (std::string special : {"\"", "\\", "\n", "\x7f", "\xc3\xa9", "\x1f"}) {
    // Offsets 0 and 999 are the ends, and 7 and 8 sit on either side of the eighth byte.
    for (size_t at : {0u, 3u, 7u, 8u, 15u, 999u}) {
      std::string text = long_plain;
      text.replace(at, 1, special);
      // Replacing one byte with a two-byte sequence lengthens the text. Either way, the result
      // must equal the string_view writer's output.
      EXPECT_EQ(json_string_take(std::string(text)), json_string_text(std::string_view(text)));
    }
  }
}

}  // namespace
}  // namespace lf
