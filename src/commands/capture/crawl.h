// The crawl command: page text, highlights, colours, screenshots and pictures of one address.
#pragma once

#include "commands/surface/app_handle.h"
#include "commands/surface/records.h"
#include "platform/runtime.h"

#include <string>

namespace lf {

Task<CrawlResult> crawl_url(AppHandle app, std::string url, std::string lang);

// Title, description, h1, every h2 and every paragraph joined by line breaks, white space
// trimmed from both ends of the whole.
std::string crawl_cleaned_text(const CrawlResult& page);

}  // namespace lf
