// The user's-endpoint path of the script command: an OpenAI-compatible chat-completions call
// with the user's own key.
#pragma once

#include "commands/narration/script_parts.h"
#include "commands/surface/records.h"
#include "platform/runtime.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace lf {

inline constexpr std::string_view DEFAULT_CHAT_BASE_URL = "https://openrouter.ai/api/v1";
inline constexpr std::string_view DEFAULT_CHAT_MODEL = "openai/gpt-4o-mini";

// Fails with an error text when the endpoint cannot be reached or does not answer with JSON;
// any JSON answer delivers parts.
Task<ScriptAttempt> chat_completions_script(const ScriptRequest& req,
                                            const std::string& highlights_text);

// choices[0].message.content when it is a string, otherwise "{}".
std::string chat_message_content(const nlohmann::json& answer);
// The content without surrounding white space, leading "```json" fences and trailing "```".
std::string_view strip_json_fences(std::string_view content);
// The parts of one message content: its JSON object's fields, or the whole content as the hook
// when it is not JSON.
ScriptParts parts_from_chat_content(const std::string& content);

}  // namespace lf
