// Fetching a page for the crawl: the browsers' DOM dump first, a plain HTTP GET as fallback,
// then one parse of the HTML for every extraction.
#pragma once

#include "commands/capture/page_text.h"
#include "platform/http_client.h"
#include "platform/runtime.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace lf {

// How long one fetch of the page over HTTP may take, and how many bytes it may bring.
inline constexpr std::chrono::seconds PAGE_HTTP_TIMEOUT{15};
inline constexpr std::size_t PAGE_MAX_BYTES = 64 * MIB;

// A GET of `url` as the crawl sends one for the page: its User-Agent and Accept-Language, its
// time-out and size cap.
HttpRequest page_request(std::string url, const std::string& lang);

// The page's texts, highlights and colours (and, when its HTML names no colour scheme, what is
// needed to read one from its style sheets). Throws Failure with the crawl's error text when the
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
