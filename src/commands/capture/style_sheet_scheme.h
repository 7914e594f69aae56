// The colour scheme a page asks for in the style sheets it links to and imports, read as the
// browser of the screenshot mode reads them.
#pragma once

#include "commands/capture/page_color_scheme.h"
#include "platform/runtime.h"

#include <cstddef>
#include <string>

namespace lf {

// The most style sheets (linked and imported together) fetched for one page.
inline constexpr std::size_t MAX_STYLE_SHEET_FETCHES = 32;

// The scheme of the page at `url` whose HTML names none: its style elements and the sheets it
// links to, each preceded by the sheets it imports, fetched over HTTP as the crawl fetches the
// page (one at a time, within one page time-out and one page size cap for all of them, at most
// MAX_STYLE_SHEET_FETCHES). Addresses are read against the page's base address; when one
// depends on the page's path, the page is fetched once more to learn where its redirects land.
// A sheet that cannot be fetched, or is not served as CSS with an ok status, is left out as the
// browser leaves it out. Light unless the sheets ask for dark.
Task<ColorScheme> style_sheet_scheme(std::string url, std::string lang, PageStyleSheets page);

}  // namespace lf
