// Fetching a page for the crawl: the browsers' DOM dump first, a plain HTTP GET as fallback,
// then one parse of the HTML for every extraction.
#pragma once

#include "commands/capture/page_text.h"
#include "platform/runtime.h"

#include <optional>
#include <string>
#include <vector>

namespace lf {

// The page's texts, highlights and colours. Throws Failure with the crawl's error text when the
// HTTP fallback fails ("HTTP error: ..." or the client's own text).
Task<PageContent> fetch_page(std::string url, std::string lang);

// The arguments of one DOM-dump browser run, the address last.
std::vector<std::string> dump_dom_arguments(const std::string& url, const std::string& lang);

// The first usable DOM dump (more than 5,000 bytes) of the browser candidates, tried in order;
// nullopt when every candidate failed. Each failure is one "[dump-dom] ..." line.
Task<std::optional<std::string>> dump_dom(std::string url, std::string lang);

// The page's HTML over plain HTTP, decoded by its charset.
Task<std::string> fetch_html_over_http(std::string url, std::string lang);

}  // namespace lf
