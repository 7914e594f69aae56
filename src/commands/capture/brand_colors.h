// The site's own colours: theme colour, style sheets in the page, inline styles of key elements.
#pragma once

#include "platform/html_document.h"

#include <string>
#include <string_view>
#include <vector>

namespace lf {

// Up to three colours in the order found, each in the form `normalize_color` gives.
std::vector<std::string> extract_brand_colors(const HtmlDocument& document);

// Appends to `colors` every "#" or rgb()/rgba() colour of `css` that normalises to a text not
// yet in the list.
void scan_css_colors(std::string_view css, std::vector<std::string>& colors);

// "#rrggbb", "#rrggbbaa" (from the four-digit short form) or one of fifteen lower-case colour
// names; the empty text when `value` is none of the accepted forms.
std::string normalize_color(std::string_view value);

// `value` without '"', '\'' and ';' at both ends.
std::string_view trim_css_value(std::string_view value);

}  // namespace lf
