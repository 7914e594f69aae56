// Fuzz target: the page-text path on any bytes, as fetch_page runs it once it holds the HTML
// text: the parse, then every field of the extraction (texts, paragraphs, highlights, brand
// colours, colour scheme). Beyond crashes and sanitizer reports, each field must keep within its
// bounds, and libFuzzer's time limit per input catches a scan whose work grows with the square of
// the page.
#include "commands/capture/page_text.h"
#include "platform/html_document.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  const lf::HtmlDocument document = lf::HtmlDocument::parse(html);
  const lf::PageContent page = lf::extract_page_content(document);
  constexpr std::size_t text_bound = 32 << 10;
  require(page.title.size() <= text_bound && page.description.size() <= text_bound &&
          page.h1.size() <= text_bound);
  std::size_t headings = 0;
  for (const auto& h2 : page.h2s) headings += h2.size() + 1;
  require(headings <= (256 << 10));
  require(page.paragraphs.size() <= 15);
  for (const auto& paragraph : page.paragraphs)
    require(paragraph.size() > 20 && paragraph.size() <= text_bound);
  const lf::Highlights& h = page.highlights;
  require(h.prices.size() <= 3 && h.ratings.size() <= 2 && h.features.size() <= 6 &&
          h.ctas.size() <= 4 && h.logos.size() <= 2);
  require(page.brand_colors.size() <= 3);
  return 0;
}
