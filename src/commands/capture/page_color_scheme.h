// The colour scheme a page asks the browser for. It sets the canvas colour wherever the page
// paints no background of its own (a browser's screenshot leaves those parts transparent).
#pragma once

#include "platform/html_document.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lf {

enum class ColorScheme { light, dark };

// What the browser paints where the page has no background: white, or its dark canvas colour.
struct CanvasColor {
  std::uint8_t r = 0, g = 0, b = 0;
};
CanvasColor canvas_color(ColorScheme scheme);

// The page's scheme as a browser that prefers light reads it from the HTML alone: the root
// element's `color-scheme` as the cascade of its style attribute and the page's style elements
// settles it (@media, @supports, @layer and nested rules read as the browser of the screenshot
// mode reads them), else (when that is `normal`) the first color-scheme meta element whose value
// reads. Dark only when the value offers dark and not light. None when the HTML names no scheme
// (no such value, or only `normal`): a style sheet it links to or imports may still ask for one.
std::optional<ColorScheme> page_color_scheme(const HtmlDocument& document);

// What the crawl keeps of a page's HTML to read its style sheets later.
struct PageStyleSheets {
  // A style element's text, or the address (as written) of a linked style sheet, in document
  // order; only those the browser applies (style sheet type, media attribute that holds, not
  // disabled nor an alternate).
  struct Sheet {
    bool linked = false;
    std::string text;
  };
  std::vector<std::pair<std::string, std::string>> root_attributes;
  std::vector<Sheet> sheets;
  std::optional<std::string> base_href;  // the first base element's href
  bool has_linked_sheet() const;
};
PageStyleSheets page_style_sheets(const HtmlDocument& document);

// An @import at the head of a style sheet whose media and supports() conditions hold.
struct StyleImport {
  std::string url;                   // as written
  std::optional<std::string> layer;  // layer(name); "" for an anonymous layer
};
// At most `limit` of them; the rest are left out.
std::vector<StyleImport> style_imports(std::string_view css, std::size_t limit);

// A style sheet's text and the cascade layer it sits in (a dotted name), in cascade order.
struct StyleSheetText {
  std::string css;
  std::optional<std::string> layer;
};

// The scheme of a root element with these attributes under these sheets, when neither its HTML
// nor its meta elements name one: dark only when its `color-scheme` offers dark and not light.
ColorScheme scheme_of_style_sheets(
    const std::vector<std::pair<std::string, std::string>>& root_attributes,
    const std::vector<StyleSheetText>& sheets);

}  // namespace lf
