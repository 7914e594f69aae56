// The texts of a fetched page: title, description, headings, paragraphs, highlights, colours
// and colour scheme.
#pragma once

#include "commands/capture/page_color_scheme.h"
#include "commands/surface/records.h"
#include "platform/html_document.h"

#include <optional>
#include <string>
#include <vector>

namespace lf {

struct PageContent {
  std::string title;
  std::string description;
  std::string h1;
  std::vector<std::string> h2s;
  std::vector<std::string> paragraphs;  // 0 to 15, trimmed, each longer than 20 bytes
  Highlights highlights;
  std::vector<std::string> brand_colors;  // 0 to 3
  // What the page's HTML asks the browser to paint under it; none when it does not say.
  std::optional<ColorScheme> color_scheme;
  // When it does not say: its style sheets, for the browser's screenshot mode to read.
  PageStyleSheets style_sheets;
};

// The text of each element, in order: untrimmed, empty texts kept. Each text is cut to a bound,
// and the list ends once its texts reach another, a line each; `cut` is set when either cut.
std::vector<std::string> collect_texts(const HtmlDocument& document,
                                       const std::vector<HtmlElement>& elements, bool& cut);

// Everything a crawl reads from one parsed page. Texts past their bounds are cut, with one
// "[crawl] ..." line on standard error.
PageContent extract_page_content(const HtmlDocument& document);

}  // namespace lf
