/*
 * Finds NUL characters in texts and words the refusal; refuse_nul checks each text in order and
 * throws a Failure on the first that holds one.
 */
#include "platform/nul_refusal.h"

#include "platform/failure.h"

namespace lf {

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::string nul_refusal(std::string_view kind, std::string_view text) {
  return "the " + std::string(kind) + " '" + std::string(text) + "' holds a NUL character";
}

void refuse_nul(std::string_view field, std::string_view kind,
                const std::vector<std::string>& texts) {
  // An empty list throws nothing, and texts after the first with a NUL are never checked.
  for (const std::string& text : texts)
    if (holds_nul(text)) throw Failure(std::string(field) + ": " + nul_refusal(kind, text));
}

}  // namespace lf
