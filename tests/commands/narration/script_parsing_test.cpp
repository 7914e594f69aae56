/*
 * Unit checks for turning model output into script parts. parse_script_fields maps a JSON value to
 * five strings, splitting a "body" text into sentences when no problem is given.
 * chat_message_content picks the first choice's message content, or "{}" when it is missing.
 * strip_json_fences trims the text and removes json fences. parts_from_chat_content chains these
 * and keeps unparsable text whole as the hook.
 */
#include "commands/narration/chat_completions_path.h"
#include "commands/narration/script_parsing.h"

#include <gtest/gtest.h>

#include <tuple>

namespace lf {
namespace {

using Parts = std::tuple<std::string, std::string, std::string, std::string, std::string>;

Parts as_tuple(const ScriptParts& p) { return {p.hook, p.problem, p.product, p.proof, p.cta}; }

// The input must be valid JSON text; nlohmann::json::parse throws otherwise.
Parts parse(const char* json_text) {
  return as_tuple(parse_script_fields(nlohmann::json::parse(json_text)));
}

TEST(ParseScriptFields, AnswersAndTheirParts) {
  struct Case {
    const char* answer;
    Parts parts;
  } cases[] = {
      {R"({"hook":" H ","problem":"P\n","product":"Q","proof":"R","cta":"C"})",
       {" H ", "P\n", "Q", "R", "C"}},
      {R"({"hook":1,"problem":["P"],"product":null,"proof":{"a":"b"},"cta":"C"})",
       {"", "", "", "", "C"}},
      {R"({"Hook":"H","CTA":"C"})", {"", "", "", "", ""}},
      {R"({"hook":"H","cta":"C","body":"First. Second. Third. Fourth"})",
       {"H", "First", "Second", "Third. Fourth", "C"}},
      {R"({"body":"One sentence only"})", {"", "One sentence only", "", "", ""}},
      {R"({"body":"A. "})", {"", "A", "", "", ""}},
      {R"({"body":"A.B"})", {"", "A.B", "", "", ""}},
      {R"({"body":"A. B"})", {"", "A", "B", "", ""}},
      {R"({"body":"A. B. "})", {"", "A", "B", "", ""}},
      {R"({"problem":"P","body":"X. Y"})", {"", "P", "", "", ""}},
      {R"({"body":["X. Y"]})", {"", "", "", "", ""}},
      {R"(["hook"])", {"", "", "", "", ""}},
      {R"("hook")", {"", "", "", "", ""}},
      {R"(42)", {"", "", "", "", ""}},
      {R"(null)", {"", "", "", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.answer), c.parts) << c.answer;
}

TEST(ChatContent, FoundOnlyAtChoicesMessageContent) {
  struct Case {
    const char* answer;
    std::string content;
  } cases[] = {
      {R"({"choices":[{"message":{"content":"X"}},{"message":{"content":"Y"}}]})", "X"},
      {R"({"choices":[]})", "{}"},
      {R"({"choices":{"0":{"message":{"content":"X"}}}})", "{}"},
      {R"({"choices":[{"message":{"content":null}}]})", "{}"},
      {R"({"choices":[{"message":{"content":7}}]})", "{}"},
      {R"({"choices":[{"text":"X"}]})", "{}"},
      {R"({"error":"x"})", "{}"},
      {R"([1,2])", "{}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chat_message_content(nlohmann::json::parse(c.answer)), c.content) << c.answer;
}

TEST(ChatContent, FencesAndWhiteSpaceAreCleaned) {
  struct Case {
    std::string content;
    std::string cleaned;
  } cases[] = {
      {"  {\"a\":1}\n", "{\"a\":1}"},
      {"```json\n{\"a\":1}\n```", "\n{\"a\":1}\n"},
      {"```json```json{}``````", "{}"},
      {"\u3000```json{}```\u00a0", "{}"},
      {"```\n{}\n```", "```\n{}\n"},
      {"```JSON\n{}\n```", "```JSON\n{}\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_json_fences(c.content), c.cleaned) << c.content;
}

TEST(ChatContent, ContentBecomesParts) {
  const std::string object = R"({"hook":"H","problem":"P","product":"Q","proof":"R","cta":"C"})";
  // Fenced JSON is parsed into all five parts.
  EXPECT_EQ(as_tuple(parts_from_chat_content("```json\n" + object + "\n```")),
            Parts("H", "P", "Q", "R", "C"));
  // Without the word json the fence stays, the text is no JSON, and all of it is the hook.
  const std::string plain = "  ```\n" + object + "\n```  ";
  EXPECT_EQ(as_tuple(parts_from_chat_content(plain)), Parts(plain, "", "", "", ""));
  EXPECT_EQ(as_tuple(parts_from_chat_content("Just prose.")), Parts("Just prose.", "", "", "", ""));
  // An empty object is valid JSON with no fields, so every part is empty and nothing becomes the
  // hook.
  EXPECT_EQ(as_tuple(parts_from_chat_content("{}")), Parts("", "", "", "", ""));
}

}  // namespace
}  // namespace lf
