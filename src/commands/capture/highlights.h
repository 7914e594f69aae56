// Short facts picked out of a page: prices, ratings, feature lines, calls to action, logo texts.
#pragma once

#include "commands/surface/records.h"
#include "platform/html_document.h"

#include <string_view>

namespace lf {

// At most 3 prices, 2 ratings, 6 features, 4 calls to action and 2 logo texts.
Highlights extract_highlights(const HtmlDocument& document);

// Whether a word reads as a price: it holds a digit (or is "free"/"free!") and a period mark,
// "free", "/year" or a leading currency sign.
bool is_price_token(std::string_view text);

// `text` without the characters at both ends that are neither letters, digits nor one of
// "$,-./£¥€" (a view into `text`).
std::string_view trim_price_text(std::string_view text);

}  // namespace lf
