// The content-language tables shared by the capture and narration commands.
#pragma once

#include <optional>
#include <string>

namespace lf {

std::string language_name(const std::string& code);
std::optional<std::string> locale_for_lang(const std::string& code);
std::string accept_language(const std::string& code);

}  // namespace lf
