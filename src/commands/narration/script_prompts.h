// The fixed texts of the script command: the chat prompts and the sign-in message.
#pragma once

#include <string>
#include <string_view>

namespace lf {

inline constexpr std::string_view SCRIPT_SYSTEM_PROMPT =
    "You are a short-form video script writer. Output valid JSON with FIVE string fields: hook "
    "(attention grabber), problem (pain point deepener), product (introduce the product), proof "
    "(prices, ratings, features as social proof), cta (call to action). Each field is 1-2 "
    "sentences. No markdown.";

// The script service refused the sign-in: the one AI failure the user sees as an error.
inline constexpr std::string_view SIGN_IN_REQUIRED_MESSAGE =
    "请先登录：在左侧 Account 卡片用邮箱验证码登录后再生成 AI 脚本";

// The user message of the chat request: template, language, the page text and its highlights,
// then the two instructions that keep the script in the chosen language.
std::string script_user_prompt(std::string_view template_name, std::string_view language_name,
                               std::string_view url_content, std::string_view highlights_text);

}  // namespace lf
