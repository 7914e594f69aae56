// The crawl command: page text, highlights, colours, screenshots and pictures of one address.
#pragma once

#include "commands/surface/app_handle.h"
#include "commands/surface/records.h"
#include "platform/runtime.h"

#include <string>

namespace lf {

Task<CrawlResult> crawl_url(AppHandle app, std::string url, std::string lang);

}  // namespace lf
