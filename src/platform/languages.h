// The content-language tables: the English name, the locale and the Accept-Language value of a
// language code, shared by the DevTools capture, the page capture and narration.
#pragma once

#include <optional>
#include <string>

namespace lf {

std::string language_name(const std::string& code);
std::optional<std::string> locale_for_lang(const std::string& code);
std::string accept_language(const std::string& code);

}  // namespace lf
