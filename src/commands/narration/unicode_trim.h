// Trimming Unicode White_Space characters (tab, line feed, U+00A0, U+3000 and the rest) from
// both ends of UTF-8 text.
#pragma once

#include <string_view>

namespace lf {

bool is_unicode_white_space(char32_t c);
// `text` without leading and trailing White_Space characters (a view into `text`).
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace lf
