/*
 * Builds the user message of the script chat request by appending fixed labels and the caller's
 * four texts into one string, with a blank line between sections.
 */
#include "commands/narration/script_prompts.h"

namespace lf {

std::string script_user_prompt(std::string_view template_name, std::string_view language_name,
                               std::string_view url_content, std::string_view highlights_text) {
  std::string prompt;
  prompt.append("Template: ").append(template_name).append("\n");
  prompt.append("Language: ").append(language_name).append("\n");
  prompt.append("\n");
  prompt.append("Content:\n");
  prompt.append(url_content).append("\n");
  prompt.append("\n");
  prompt.append("Extracted highlights (prices, ratings, features, CTAs):\n");
  prompt.append(highlights_text).append("\n");
  prompt.append("\n");
  // The language name appears twice, in the header and in this instruction, so the chosen language
  // is stated again after the page text.
  prompt.append("IMPORTANT: write all five fields in ")
      .append(language_name)
      .append(" only, even when the content above is in another language — translate the "
              "benefits instead of copying them.\n");
  prompt.append(
      "IMPORTANT: weave these highlights into the script naturally — mention specific prices, "
      "ratings, and features.");
  return prompt;
}

}  // namespace lf
