#include "commands/capture/page_text.h"

#include "commands/capture/brand_colors.h"
#include "commands/capture/highlights.h"
#include "commands/capture/kept_texts.h"
#include "platform/diagnostics.h"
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

// What the page's texts may hold: far beyond any real page, so only a page built to repeat its
// text (a heading in every level of a deep nesting holds the text of all the headings below it)
// is cut. The crawl's answer then stays small enough for the window's page, which gives the
// script only the first 4,000 UTF-16 units of the texts joined.
constexpr std::size_t MAX_TEXT_BYTES = 32 << 10;  // title, description, h1, each h2 and paragraph
constexpr std::size_t MAX_TEXT_LIST_BYTES = 256 << 10;  // the h2s, a line each

std::string first_text(const HtmlDocument& document, const char* selector, bool& cut) {
  const auto element = document.first(selector);
  if (!element) return {};
  BoundedText text = document.text_of(*element, MAX_TEXT_BYTES);
  cut = cut || text.cut;
  return std::move(text.text);
}

std::vector<std::string> paragraphs_of(const HtmlDocument& document, bool& cut) {
  document.start_text_scan();
  // Each paragraph is compared with the kept ones in steps of its own length: a page of many
  // short paragraphs that each lie in a long kept one costs no more than its own text.
  KeptTexts paragraphs;
  for (HtmlElement element : document.select(PARAGRAPH_SELECTOR)) {
    // Entries past the fifteenth would only be cut off, so the scan can end there.
    if (paragraphs.size() >= MAX_PARAGRAPHS) break;
    BoundedText text = document.trimmed_text_of(element, MAX_TEXT_BYTES);
    cut = cut || text.cut;
    if (text.text.size() <= PARAGRAPH_MIN_EXCLUSIVE) continue;
    if (!paragraphs.overlaps(text.text)) paragraphs.keep(std::move(text.text));
  }
  return paragraphs.take();
}

}  // namespace

std::vector<std::string> collect_texts(const HtmlDocument& document,
                                       const std::vector<HtmlElement>& elements, bool& cut) {
  std::vector<std::string> texts;
  std::size_t left = MAX_TEXT_LIST_BYTES;
  for (HtmlElement element : elements) {
    if (left == 0) {
      cut = true;
      break;
    }
    BoundedText text = document.text_of(element, std::min(MAX_TEXT_BYTES, left - 1));
    cut = cut || text.cut;
    left -= text.text.size() + 1;
    texts.push_back(std::move(text.text));
  }
  return texts;
}

PageContent extract_page_content(const HtmlDocument& document) {
  PageContent page;
  bool cut = false;
  document.start_text_scan();
  page.title = first_text(document, "title", cut);
  if (const auto meta = document.first("meta[name='description']")) {
    page.description = document.attribute(*meta, "content").value_or("");
    if (page.description.size() > MAX_TEXT_BYTES) {
      page.description.resize(grapheme_cut(page.description, MAX_TEXT_BYTES));
      cut = true;
    }
  }
  page.h1 = first_text(document, "h1", cut);
  page.h2s = collect_texts(document, document.select("h2"), cut);
  page.paragraphs = paragraphs_of(document, cut);
  page.highlights = extract_highlights(document);
  page.brand_colors = extract_brand_colors(document);
  page.color_scheme = page_color_scheme(document);
  if (cut || document.text_reads_cut())
    log_line("[crawl] page text cut to its bounds: " + std::to_string(MAX_TEXT_BYTES >> 10) +
             " KiB a text, " + std::to_string(MAX_TEXT_LIST_BYTES >> 10) +
             " KiB for the h2 headings together, " +
             std::to_string(document.text_read_allowance() >> 20) +
             " MiB read of element texts in each scan");
  return page;
}

}  // namespace lf
