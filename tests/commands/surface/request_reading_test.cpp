/*
 * Checks the JSON request readers, each of which returns a ReadResult holding either the record or
 * an error text. The tests pin down defaults for absent keys, the exact wording of each error, and
 * which error wins when several apply. They also cover the positional array form of each record,
 * repeated keys in insertion-ordered input, and the lookup from a key to its field index.
 */
#include "commands/surface/request_reading.h"

#include <gtest/gtest.h>

namespace lf {
namespace {

using nlohmann::json;

template <class R>
std::string error_of(const ReadResult<R>& r) {
  // On success this gives the placeholder "<read>", so a case that reads when it should fail shows
  // up as a mismatch against the expected error text.
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "<read>";
}

// The smallest compose object the tests build on. Each case overwrites one key of a copy, so any
// error comes from that key alone.
const json kCompose = json::parse(
    R"({"screenshot_paths":["a.png"],"audio_path":"v.mp3","output_path":"o.mp4","subtitles":[]})");

TEST(RequestReading, ComposeDefaultsApplyOnlyToAbsentKeys) {
  auto r = read_compose_request(kCompose);
  ASSERT_TRUE(std::holds_alternative<ComposeRequest>(r));
  const auto& c = std::get<ComposeRequest>(r);
  // Every optional field left out of the input reads as an empty optional.
  EXPECT_FALSE(c.bgm_path || c.brand_color || c.audio_duration || c.site_url || c.title);
  EXPECT_EQ(c.template_name, "hero");
  EXPECT_EQ(c.aspect_ratio, "9:16");
  EXPECT_TRUE(c.site_images.empty());

  struct Case {
    const char* key;
    json value;
    std::string error;
  };
  // Null is rejected for template, aspect_ratio and site_images even though leaving them out is
  // fine. A subtitle given as a three-element array exceeds its two-element array form.
  std::vector<Case> cases = {
      {"template", nullptr, "invalid type: null, expected a string"},
      {"aspect_ratio", nullptr, "invalid type: null, expected a string"},
      {"site_images", nullptr, "invalid type: null, expected a sequence"},
      {"audio_duration", "12", "invalid type: string \"12\", expected f64"},
      {"subtitles", json::array({{{"text", "t"}}}), "missing field `start`"},
      {"subtitles", json::array({json::array({1.5, "t", 3})}),
       "invalid length 3, expected fewer elements in array"},
      {"screenshot_paths", json::array({"a", 1}), "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    json v = kCompose;
    // Assigning through operator[] replaces the key already in kCompose or adds it, so one bad
    // value is the only change from a valid request.
    v[c.key] = c.value;
    EXPECT_EQ(error_of(read_compose_request(v)), c.error) << c.key;
  }
  // A key differing only in case is skipped: the default stays.
  json v = kCompose;
  // Key matching is case-sensitive: "Template" is an unknown key and is skipped rather than
  // type-checked, even though it holds a number.
  v["Template"] = 5;
  EXPECT_EQ(std::get<ComposeRequest>(read_compose_request(v)).template_name, "hero");
}

TEST(RequestReading, NumbersAndValueDescriptions) {
  json v = kCompose;
  // An integer 3 and a float 3.0 both read as the double 3.0.
  v["subtitles"] = json::parse(R"([{"start":3,"text":"a"},{"start":3.0,"text":"b"}])");
  // Null is accepted for audio_duration because it is an optional, unlike the defaulted strings
  // above.
  v["audio_duration"] = nullptr;
  auto c = std::get<ComposeRequest>(read_compose_request(v));
  EXPECT_EQ(c.subtitles[0].start, 3.0);
  EXPECT_EQ(c.subtitles[1].start, 3.0);
  EXPECT_FALSE(c.audio_duration);

  struct Case {
    const char* text;
    std::string description;
  };
  std::vector<Case> cases = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"2", "integer `2`"},
      {"-7", "integer `-7`"},
      {"2.0", "floating point `2.0`"},
      {"0.1", "floating point `0.1`"},
      {"1e400", "floating point `inf`"},
      {R"("a\"b\\c\n\u0001")", R"(string "a\"b\\c\n\u{1}")"},
      {"[]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& c : cases) {
    // With no callback and exceptions off, bad input gives a discarded value instead of throwing.
    json parsed = json::parse(c.text, nullptr, false);
    if (parsed.is_discarded()) continue;  // 1e400 is rejected by the parser itself
    EXPECT_EQ(describe_json_value(parsed), c.description) << c.text;
  }
}

TEST(RequestReading, OrderOfErrors) {
  struct Case {
    const char* text;
    std::string error;
  };
  // Each script-request case has one or more faults, and the expected text names just one. The
  // third case fails inside the nested highlights object, on its first declared field.
  std::vector<Case> cases = {
      // Declaration order for missing fields.
      {R"({"template":"hero","provider":"byok"})", "missing field `url_content`"},
      // Type errors win over missing keys.
      {R"({"template":3})", "invalid type: integer `3`, expected a string"},
      {R"({"url_content":"x","template":"hero","lang":"en","provider":"p","highlights":{}})",
       "missing field `prices`"},
      {"null", "invalid type: null, expected struct ScriptRequest"},
      {R"("text")", "invalid type: string \"text\", expected struct ScriptRequest"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of(read_script_request(json::parse(c.text))), c.error) << c.text;
  // The key that sorts first is reported.
  EXPECT_EQ(error_of(read_tts_request(json::parse(R"({"voice":1,"text":2,"output_path":"o"})"))),
            "invalid type: integer `2`, expected a string");
  EXPECT_EQ(error_of(read_tts_request(json::parse("null"))),
            "invalid type: null, expected struct TtsRequest");
}

TEST(RequestReading, ArrayForms) {
  // A JSON array is read positionally. A wrong length names the record and the element count its
  // array form needs.
  EXPECT_EQ(error_of(read_tts_request(json::parse(R"(["a","b"])"))),
            "invalid length 2, expected struct TtsRequest with 3 elements");
  auto sub = read_subtitle(json::parse(R"([1.5,"x"])"));
  ASSERT_TRUE(std::holds_alternative<Subtitle>(sub));
  EXPECT_EQ(std::get<Subtitle>(sub).start, 1.5);

  // Seven elements fill the leading fields in order. Nulls leave optional texts empty, and fields
  // not given keep their defaults.
  auto script = read_script_request(json::parse(R"(["c","hero","en","byok",null,null,"m"])"));
  ASSERT_TRUE(std::holds_alternative<ScriptRequest>(script));
  const auto& s = std::get<ScriptRequest>(script);
  EXPECT_EQ(s.model, "m");
  EXPECT_FALSE(s.api_key);
  EXPECT_TRUE(s.site_images.empty() && s.highlights.prices.empty());
  EXPECT_FALSE(s.auth_token);

  // The object form of this request reads with only four keys, but the array form needs all 12
  // elements.
  EXPECT_EQ(error_of(read_compose_request(json::parse(R"([["a"],"v","o",[]])"))),
            "invalid length 4, expected struct ComposeRequest with 12 elements");
  EXPECT_EQ(error_of(read_highlights(json::parse(R"([[],[]])"))),
            "invalid length 2, expected struct Highlights with 5 elements");
}

TEST(RequestReading, OptionalTextsAcceptNullAndAbsence) {
  auto base = json::parse(R"({"url_content":"x","template":"hero","lang":"en","provider":"byok"})");
  auto with_null = base;
  with_null["api_key"] = nullptr;
  with_null["unknown"] = json::array({1, 2});  // extra keys are skipped, whatever they hold
  for (const auto& v : {base, with_null}) {
    auto r = read_script_request(v);
    ASSERT_TRUE(std::holds_alternative<ScriptRequest>(r));
    EXPECT_FALSE(std::get<ScriptRequest>(r).api_key);
  }
}

TEST(RequestReading, RepeatedKeyInAnInsertionOrderedObject) {
  nlohmann::ordered_json v = nlohmann::ordered_json::object();
  // object_t of ordered_json is a vector of pairs, so pushing onto it keeps both "text" entries. A
  // plain json object would collapse them into one.
  auto& items = v.get_ref<nlohmann::ordered_json::object_t&>();
  items.push_back({"text", "a"});
  items.push_back({"voice", "v"});
  items.push_back({"output_path", "o"});
  items.push_back({"text", "b"});
  EXPECT_EQ(error_of(read_tts_request(v)), "duplicate field `text`");
}

TEST(RequestReading, FieldMatching) {
  // Matching returns the field's declaration index: auth_token is index 9 of ScriptRequest, and
  // site_images is index 11, the last of ComposeRequest's 12.
  EXPECT_EQ(match_script_request_field("auth_token"), 9);
  EXPECT_EQ(match_compose_request_field("site_images"), 11);
  EXPECT_FALSE(match_compose_request_field("Template"));
}

}  // namespace
}  // namespace lf
