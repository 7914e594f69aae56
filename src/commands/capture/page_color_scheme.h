// The colour scheme a page asks the browser for. It sets the canvas colour wherever the page
// paints no background of its own (a browser's screenshot leaves those parts transparent).
#pragma once

#include "platform/html_document.h"

#include <cstdint>
#include <optional>

namespace lf {

enum class ColorScheme { light, dark };

// What the browser paints where the page has no background: white, or its dark canvas colour.
struct CanvasColor {
  std::uint8_t r = 0, g = 0, b = 0;
};
CanvasColor canvas_color(ColorScheme scheme);

// The page's scheme as a browser that prefers light reads it: the root element's `color-scheme`
// as the cascade of its style attribute and the page's style elements settles it, else (when
// that is `normal`) the first color-scheme meta element whose value reads. Dark only when the
// value offers dark and not light. None when the HTML names no scheme (no such value, or only
// `normal`): style sheets the page links to and rules inside @-blocks (@media and the like) are
// not read, and may still ask for dark.
std::optional<ColorScheme> page_color_scheme(const HtmlDocument& document);

}  // namespace lf
