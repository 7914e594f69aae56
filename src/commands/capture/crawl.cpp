#include "commands/capture/crawl.h"

#include "platform/failure.h"

namespace lf {

Task<CrawlResult> crawl_url(AppHandle app, std::string url, std::string lang) {
  throw Failure("crawl_url is not available yet");
  co_return CrawlResult{};
}

}  // namespace lf
