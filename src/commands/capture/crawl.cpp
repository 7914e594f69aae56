/*
 * Runs one crawl: page text is fetched first, then browser screenshots are tried, with placeholder
 * frames when the capture throws or returns no screenshots, and progress is reported at fixed
 * percentages. The page's fields are moved into the result only after the screenshots, and the
 * cleaned text is built from the result's copies.
 */
#include "commands/capture/crawl.h"

#include "commands/capture/page_fetch.h"
#include "commands/capture/placeholder_frames.h"
#include "commands/capture/screenshots.h"
#include "platform/failure.h"
#include "platform/unicode_text.h"

#include <new>
#include <optional>

namespace lf {

namespace {

constexpr unsigned crawl_shot_count = 4;

}  // namespace

std::string crawl_cleaned_text(const CrawlResult& page) {
  std::string joined = page.title + "\n" + page.description + "\n" + page.h1;
  for (const auto& h2 : page.h2s) joined += "\n" + h2;
  for (const auto& paragraph : page.paragraphs) joined += "\n" + paragraph;
  return std::string(trim_white_space(joined));
}

Task<CrawlResult> crawl_url(AppHandle app, std::string url, std::string lang) {
  emit_progress(app, "crawl", 5, "Fetching page text...");
  PageContent page = co_await fetch_page(url, lang);

  emit_progress(app, "crawl", 40, "Capturing screenshots (Edge headless)...");
  std::optional<ScreenshotSet> shots;
  // page.style_sheets is moved into the capture, so nothing below reads it.
  try {
    shots = co_await capture_screenshots(url, lang, crawl_shot_count, page.color_scheme,
                                         std::move(page.style_sheets));
  } catch (const Failure&) {
    // Any capture failure becomes placeholder frames; its text goes nowhere.
  } catch (const std::bad_alloc&) {
    // Memory that ran out is a capture failure like any other.
  }

  CrawlResult result;
  // A capture that returns without screenshots takes the same placeholder path as one that threw.
  if (shots && !shots->screenshot_paths.empty()) {
    emit_progress(app, "crawl", 90,
                  "Captured " + std::to_string(shots->screenshot_paths.size()) + " screenshots + " +
                      std::to_string(shots->picture_paths.size()) + " site images");
    result.screenshot_paths = std::move(shots->screenshot_paths);
    result.site_image_paths = std::move(shots->picture_paths);
  } else {
    emit_progress(app, "crawl", 60, "Browser unavailable \u2014 generating placeholder shots");
    // Read before page.h1 and page.title are moved into the result below.
    const std::string caption = page.h1.empty() ? page.title : page.h1;
    result.screenshot_paths = co_await make_placeholder_frames(caption);
  }
  emit_progress(app, "crawl", 100, "Crawl complete");

  result.title = std::move(page.title);
  result.description = std::move(page.description);
  result.h1 = std::move(page.h1);
  result.h2s = std::move(page.h2s);
  result.paragraphs = std::move(page.paragraphs);
  // Must come after the moves above: it reads the result's fields, as page's have been moved out.
  result.cleaned_text = crawl_cleaned_text(result);
  result.highlights = std::move(page.highlights);
  result.brand_colors = std::move(page.brand_colors);
  co_return result;
}

}  // namespace lf
