/*
 * Pins the fixed prompt texts by length and content, and the exact line layout of the user prompt
 * built by script_user_prompt.
 */
#include "commands/narration/script_prompts.h"

#include <gtest/gtest.h>

namespace lf {
namespace {

TEST(ScriptPrompts, FixedTextsHaveTheirLengths) {
  // The length pins the exact text: any edit to the system prompt must update 289 here.
  EXPECT_EQ(SCRIPT_SYSTEM_PROMPT.size(), 289u);
  EXPECT_EQ(SCRIPT_SYSTEM_PROMPT.find('\n'), std::string_view::npos);
  EXPECT_EQ(SIGN_IN_REQUIRED_MESSAGE.size(), 85u);
  EXPECT_EQ(SIGN_IN_REQUIRED_MESSAGE.substr(12, 3), "\xef\xbc\x9a");  // full-width colon
}

TEST(ScriptPrompts, UserPromptLines) {
  // Content, including its blank line and trailing space, and the highlights string are inserted
  // verbatim. The language name appears both on its own line and in the first IMPORTANT line.
  const std::string prompt = script_user_prompt("feature", "Japanese", "Line one\n\nLine three ",
                                                R"({"prices":["¥980"]})");
  EXPECT_EQ(prompt,
            "Template: feature\n"
            "Language: Japanese\n"
            "\n"
            "Content:\n"
            "Line one\n\nLine three \n"
            "\n"
            "Extracted highlights (prices, ratings, features, CTAs):\n"
            "{\"prices\":[\"¥980\"]}\n"
            "\n"
            "IMPORTANT: write all five fields in Japanese only, even when the content above is in "
            "another language \u2014 translate the benefits instead of copying them.\n"
            "IMPORTANT: weave these highlights into the script naturally \u2014 mention specific "
            "prices, ratings, and features.");
}

}  // namespace
}  // namespace lf
