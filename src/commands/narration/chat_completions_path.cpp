/*
 * Builds an OpenAI-style chat-completions request from the script request, posts it through
 * post_json and turns the answer into script parts. The reply's message content is pulled out by
 * chat_message_content, unwrapped by strip_json_fences and parsed by parts_from_chat_content. A
 * transport failure, a status outside 200 to 299 and a body that is not JSON come back as error
 * texts; every other answer becomes parts.
 */
#include "commands/narration/chat_completions_path.h"

#include "commands/narration/script_http.h"
#include "commands/narration/script_parsing.h"
#include "commands/narration/script_prompts.h"
#include "platform/unicode_text.h"
#include "platform/languages.h"


namespace lf {

namespace {

// Sent as max_tokens, the cap on the length of the model's reply.
constexpr int MAX_TOKENS = 600;

nlohmann::json chat_message(std::string role, std::string content) {
  nlohmann::json message = nlohmann::json::object();
  message["content"] = std::move(content);
  message["role"] = std::move(role);
  return message;
}

}  // namespace

std::string chat_message_content(const nlohmann::json& answer) {
  if (answer.is_object()) {
    auto choices = answer.find("choices");
    if (choices != answer.end() && choices->is_array() && !choices->empty()) {
      const nlohmann::json& first = choices->front();
      if (first.is_object()) {
        auto message = first.find("message");
        if (message != first.end() && message->is_object()) {
          auto content = message->find("content");
          if (content != message->end() && content->is_string())
            return content->get<std::string>();
        }
      }
    }
  }
  // An answer of any other shape yields "{}", which parses as an empty object, so it goes through
  // the JSON branch instead of becoming a prose hook.
  return "{}";
}

std::string_view strip_json_fences(std::string_view content) {
  constexpr std::string_view opening = "```json";
  constexpr std::string_view closing = "```";
  // Trimming first lets the fences be found behind leading or before trailing white space; white
  // space left between a fence and the JSON is skipped by the parser.
  content = trim_white_space(content);
  while (content.starts_with(opening)) content.remove_prefix(opening.size());
  while (content.ends_with(closing)) content.remove_suffix(closing.size());
  return content;
}

ScriptParts parts_from_chat_content(const std::string& content) {
  std::string_view cleaned = strip_json_fences(content);
  // With no callback and exceptions turned off, malformed text gives a discarded value instead of
  // throwing.
  nlohmann::json parsed = nlohmann::json::parse(cleaned.begin(), cleaned.end(), nullptr, false);
  if (!parsed.is_discarded()) return parse_script_fields(std::move(parsed));
  // Prose instead of JSON is still the model's script: show it whole rather than drop it.
  ScriptParts parts;
  // The untrimmed original is kept, fences and all.
  parts.hook = content;
  return parts;
}

Task<ScriptAttempt> chat_completions_script(const ScriptRequest& req,
                                            const std::string& highlights_text) {
  // Trailing slashes are dropped so that "…/v1/" and "…/v1" both give "…/v1/chat/completions".
  std::string base = req.base_url ? *req.base_url : std::string(DEFAULT_CHAT_BASE_URL);
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string model = req.model ? *req.model : std::string(DEFAULT_CHAT_MODEL);
  const std::string language = language_name(req.lang);

  nlohmann::json messages = nlohmann::json::array();
  messages.push_back(chat_message("system", std::string(SCRIPT_SYSTEM_PROMPT)));
  messages.push_back(chat_message(
      "user", script_user_prompt(req.template_name, language, req.url_content, highlights_text)));
  // nlohmann::json objects are sorted maps, so the keys go out in byte order.
  nlohmann::json body = nlohmann::json::object();
  body["max_tokens"] = MAX_TOKENS;
  body["messages"] = std::move(messages);
  body["model"] = std::move(model);
  body["response_format"] = nlohmann::json{{"type", "json_object"}};

  // generate_script only takes this path when api_key is set, so value_or("") does not apply
  // there.
  HttpHeaders headers = {{"Authorization", "Bearer " + req.api_key.value_or("")},
                         {"Content-Type", "application/json"}};
  PostOutcome outcome = co_await post_json(base + "/chat/completions", std::move(headers), body);
  if (auto* failure = std::get_if<std::string>(&outcome))
    co_return "chat endpoint unreachable: " + *failure;
  const HttpResponse& response = std::get<HttpResponse>(outcome);
  // A non-2xx answer is reported by its number alone; its body is not read.
  if (response.status < 200 || response.status > 299)
    co_return "chat endpoint answered " + std::to_string(response.status);

  nlohmann::json answer = nlohmann::json::parse(response.body, nullptr, false);
  if (answer.is_discarded()) co_return std::string("chat endpoint answer is not JSON");
  // From here every JSON answer succeeds, even one whose content was missing.
  co_return parts_from_chat_content(chat_message_content(answer));
}

}  // namespace lf
