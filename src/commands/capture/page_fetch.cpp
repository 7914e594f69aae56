#include "commands/capture/page_fetch.h"

#include "commands/capture/browser_run_folder.h"
#include "commands/surface/env_check.h"
#include "platform/languages.h"
#include "platform/diagnostics.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/html_document.h"
#include "platform/http_client.h"
#include "platform/nul_refusal.h"
#include "platform/process.h"
#include "platform/text_encoding.h"
#include "platform/utf8.h"

#include <curl/curl.h>

#include <chrono>
#include <new>
#include <system_error>

namespace lf {

namespace {

constexpr std::size_t DUMP_MIN_EXCLUSIVE = 5000;  // bytes of decoded text
// A browser that never finishes its dump must not hold up the crawl.
constexpr std::chrono::seconds DUMP_TIME_LIMIT{45};
// Far above any real page (the largest single-page documents are a few tens of MiB), low enough
// that a page streaming without end cannot take the memory; past it the step fails.
constexpr std::size_t DUMP_MAX_BYTES = 64 * MIB;
constexpr const char* PAGE_USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/125.0 Safari/537.36";

// An address starting with '-' would reach a browser as a switch; it is never handed over.
bool looks_like_switch(const std::string& url) { return url.starts_with('-'); }

// Worded as the HTTP client words any address it cannot parse ("<reason>: <detail>").
Failure unparsable_address(const std::string& detail) {
  return Failure(std::string("HTTP error: ") + curl_easy_strerror(CURLE_URL_MALFORMAT) + ": " +
                 detail);
}

}  // namespace

std::vector<std::string> dump_dom_arguments(const std::string& url, const std::string& lang) {
  std::vector<std::string> args = {
      "--headless=new",
      "--disable-gpu",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--virtual-time-budget=8000",
      "--window-size=1280,2400",
      "--dump-dom",
  };
  if (const auto locale = locale_for_lang(lang)) args.push_back("--lang=" + *locale);
  args.push_back(url);
  return args;
}

Task<std::optional<std::string>> dump_dom(std::string url, std::string lang) {
  const std::vector<std::string> args = dump_dom_arguments(url, lang);
  for (const char* candidate : BROWSER_CANDIDATES) {
    const std::string entry = candidate;
    if (looks_like_switch(url)) {
      log_line("[dump-dom] " + entry + " spawn err: the address begins with \"-\"");
      continue;
    }
    BrowserRunFolder folder;
    ProcessOptions options;
    options.output = Output::capture;
    options.time_limit = DUMP_TIME_LIMIT;
    options.environment = folder.environment();
    options.output_limit = DUMP_MAX_BYTES;
    const ProcessOutcome outcome = co_await run_process(entry, args, options);
    if (!outcome.started) {
      log_line("[dump-dom] " + entry + " spawn err: " + outcome.start_error);
      continue;
    }
    if (outcome.output_over_limit) {
      log_line("[dump-dom] " + entry + " stdout too large (limit " +
               std::to_string(DUMP_MAX_BYTES / MIB) + " MiB), trying next...");
      continue;
    }
    if (!outcome.succeeded()) {
      log_line("[dump-dom] " + entry + " exit " + outcome.status_text() + ", trying next...");
      continue;
    }
    std::string html;
    try {
      html = utf8_sanitize(outcome.out);
    } catch (const std::bad_alloc&) {
      log_line("[dump-dom] " + entry + " stdout too large (out of memory), trying next...");
      continue;
    }
    if (html.size() > DUMP_MIN_EXCLUSIVE) co_return std::optional<std::string>(std::move(html));
    log_line("[dump-dom] " + entry + " stdout too short (" + std::to_string(html.size()) +
             " bytes), trying next...");
  }
  co_return std::nullopt;
}

HttpRequest page_request(std::string url, const std::string& lang) {
  HttpRequest request;
  request.method = "GET";
  request.url = std::move(url);  // the client reads it as the browser of the DOM dump would
  request.headers = {{"User-Agent", PAGE_USER_AGENT}, {"Accept-Language", accept_language(lang)}};
  request.timeout = PAGE_HTTP_TIMEOUT;
  request.max_body_bytes = PAGE_MAX_BYTES;
  return request;
}

Task<std::string> fetch_html_over_http(std::string url, std::string lang) {
  if (looks_like_switch(url)) throw unparsable_address("the address begins with \"-\"");
  std::optional<HttpResponse> response;
  try {
    response = co_await http_send(page_request(url, lang));
  } catch (const HttpBodyFailure&) {
    throw;  // the body could not be read: the client's text as it is
  } catch (const Failure& failure) {
    throw Failure("HTTP error: " + failure.text());
  }
  // The status is not examined: an error page's body is read like any other.
  try {
    co_return decode_http_body(response->content_type(), response->body);
  } catch (const std::bad_alloc&) {
    throw HttpBodyFailure("out of memory while reading the response");
  }
}

Task<PageContent> fetch_page(std::string url, std::string lang) {
  // Cut at the NUL by a browser's arguments, the address would load another page than the one
  // photographed: refused before any browser or request.
  if (holds_nul(url)) throw unparsable_address(nul_refusal("address", url));
  std::optional<std::string> html;
  std::string reason;
  const fs::path shots = shots_dir();
  if (std::error_code error = make_real_folder(shots)) {
    reason = error.message();
  } else {
    std::error_code ignored;
    fs::remove(shots / "dom.html", ignored);  // a stale file nothing writes any more
    html = co_await dump_dom(url, lang);
    if (!html) reason = "all browser dump-dom candidates failed";
  }
  if (!html) {
    log_line("[crawl] Edge dump-dom failed (" + reason + "), falling back to HTTP");
    html = co_await fetch_html_over_http(url, lang);
  }
  try {
    const HtmlDocument document = HtmlDocument::parse(*html);
    PageContent content = extract_page_content(document);
    // Read now, while the document is at hand; the screenshot's canvas may need them.
    if (!content.color_scheme) content.style_sheets = page_style_sheets(document);
    co_return content;
  } catch (const std::bad_alloc&) {
    throw Failure("out of memory while reading the page");
  }
}

}  // namespace lf
