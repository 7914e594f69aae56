#include "commands/narration/script_parsing.h"

#include <string_view>

namespace lf {

namespace {

// The string under `key`, or the empty text when the answer has no such string.
std::string string_field(nlohmann::json& answer, const char* key) {
  if (!answer.is_object()) return {};
  auto found = answer.find(key);
  if (found == answer.end() || !found->is_string()) return {};
  return std::move(found->get_ref<std::string&>());
}

}  // namespace

ScriptParts parse_script_fields(nlohmann::json answer) {
  ScriptParts parts;
  parts.hook = string_field(answer, "hook");
  parts.problem = string_field(answer, "problem");
  parts.product = string_field(answer, "product");
  parts.proof = string_field(answer, "proof");
  parts.cta = string_field(answer, "cta");

  // Some answers carry one running text instead of the three middle parts.
  if (parts.problem.empty() && parts.product.empty() && parts.proof.empty()) {
    std::string body = string_field(answer, "body");
    constexpr std::string_view separator = ". ";
    std::string_view rest = body;
    std::string* pieces[] = {&parts.problem, &parts.product};
    bool split_done = false;
    for (std::string* piece : pieces) {
      auto at = rest.find(separator);
      if (at == std::string_view::npos) {
        *piece = std::string(rest);
        split_done = true;
        break;
      }
      *piece = std::string(rest.substr(0, at));
      rest.remove_prefix(at + separator.size());
    }
    if (!split_done) parts.proof = std::string(rest);
  }
  return parts;
}

}  // namespace lf
