#include "commands/capture/page_text.h"

#include "commands/capture/brand_colors.h"
#include "commands/capture/highlights.h"
#include "platform/unicode_text.h"

#include <algorithm>

namespace lf {

namespace {

constexpr std::size_t MAX_PARAGRAPHS = 15;
constexpr std::size_t PARAGRAPH_MIN_EXCLUSIVE = 20;  // bytes, after trimming

// The paragraph selectors, in order, are "p", "article p", "section p", "main p",
// "[class*='content'] p", "[class*='desc'] p" and "[class*='feature'] p". Every element the six
// later ones match was already taken or skipped under "p" with the same text, against a list that
// has only grown since, so they never add a paragraph and are not run.
constexpr const char* PARAGRAPH_SELECTOR = "p";

std::string first_text(const HtmlDocument& document, const char* selector) {
  const auto element = document.first(selector);
  return element ? document.text_of(*element) : std::string();
}

std::vector<std::string> paragraphs_of(const HtmlDocument& document) {
  std::vector<std::string> paragraphs;
  for (HtmlElement element : document.select(PARAGRAPH_SELECTOR)) {
    // Entries past the fifteenth would only be cut off, so the scan can end there.
    if (paragraphs.size() >= MAX_PARAGRAPHS) return paragraphs;
    const std::string text = document.text_of(element);
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.size() <= PARAGRAPH_MIN_EXCLUSIVE) continue;
    const bool overlaps = std::any_of(paragraphs.begin(), paragraphs.end(), [&](const auto& p) {
      return p.find(trimmed) != std::string::npos || trimmed.find(p) != std::string_view::npos;
    });
    if (!overlaps) paragraphs.emplace_back(trimmed);
  }
  return paragraphs;
}

}  // namespace

std::vector<std::string> collect_texts(const HtmlDocument& document,
                                       const std::vector<HtmlElement>& elements) {
  std::vector<std::string> texts;
  texts.reserve(elements.size());
  for (HtmlElement element : elements) texts.push_back(document.text_of(element));
  return texts;
}

PageContent extract_page_content(const HtmlDocument& document) {
  PageContent page;
  page.title = first_text(document, "title");
  if (const auto meta = document.first("meta[name='description']"))
    page.description = document.attribute(*meta, "content").value_or("");
  page.h1 = first_text(document, "h1");
  page.h2s = collect_texts(document, document.select("h2"));
  page.paragraphs = paragraphs_of(document);
  page.highlights = extract_highlights(document);
  page.brand_colors = extract_brand_colors(document);
  page.color_scheme = page_color_scheme(document);
  return page;
}

}  // namespace lf
