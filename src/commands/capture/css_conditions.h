// The conditions of a style sheet (@media, a media attribute, @supports) as the browser of the
// screenshot mode judges them: a screen 1280 px wide in a window 12,000 px tall, one device
// pixel per CSS pixel, that prefers light and no reduced motion, contrast or transparency.
#pragma once

#include <string>
#include <string_view>

namespace lf {

// CSS white space, the text without it at both ends, and ASCII letters in lower case (CSS
// keywords are matched without regard to ASCII case).
bool is_css_space(char c);
std::string_view trim_css_space(std::string_view text);
std::string ascii_lower(std::string_view text);

inline constexpr double SCREENSHOT_WINDOW_WIDTH = 1280;
inline constexpr double SCREENSHOT_WINDOW_HEIGHT = 12000;

// A media query list (comments removed): true when one of its queries holds; an empty list holds.
// A query naming a feature or unit it does not know, or that does not read, does not hold.
bool media_matches(std::string_view queries);

// An @supports condition: `not`, `and`, `or` and parentheses over declarations and functions
// such as selector(). A declaration is taken as supported (the browser is a current one), any
// other term that does not read as not.
bool supports_matches(std::string_view condition);

}  // namespace lf
