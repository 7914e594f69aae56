/*
 * Photographs a page in two phases that write the same full_page.png in the shots folder. The
 * first phase tries a DevTools full-page capture with each browser in BROWSER_CANDIDATES in turn;
 * only when every one fails does the second phase try each browser's own screenshot mode. Each
 * phase removes the file after a failed attempt, so later steps see only a file a successful
 * browser left. Either way the picture is then put on the canvas of a colour scheme and its bottom
 * padding trimmed. Only the DevTools phase yields picture addresses for collect_page_pictures, and
 * portrait crops of full_page.png are made last.
 */
#include "commands/capture/screenshots.h"

#include "cdp/full_page_capture.h"
#include "commands/capture/bottom_trim.h"
#include "commands/capture/browser_run_folder.h"
#include "commands/capture/page_pictures.h"
#include "commands/capture/png_size.h"
#include "commands/capture/portrait_crops.h"
#include "commands/capture/canvas_background.h"
#include "commands/capture/style_sheet_scheme.h"
#include "commands/surface/env_check.h"
#include "platform/languages.h"
#include "platform/diagnostics.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/process.h"

#include <chrono>
#include <optional>
#include <system_error>

namespace lf {

namespace fs = std::filesystem;

namespace {

// The viewport passed to cdp_capture_full_page; the screenshot mode sets its own window size in
// screenshot_mode_args.
constexpr std::uint32_t viewport_width = 1280;
constexpr std::uint32_t viewport_height = 900;
// Passed to make_portrait_crops as its fallback width.
constexpr std::uint32_t crop_fallback_width = 1280;
// A browser in screenshot mode that has not finished by then counts as failed.
constexpr std::chrono::seconds screenshot_mode_limit{60};

// Errors are ignored: a missing file is the usual case before a capture.
void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

void remove_tree_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// One DevTools attempt with `browser`: the key picture addresses, or Failure with its text.
Task<std::vector<std::string>> devtools_attempt(const std::string& browser, const std::string& url,
                                                const std::string& lang,
                                                const fs::path& full_page) {
  // The profile name carries this process's id; any folder left at that path is removed first so
  // the browser starts with an empty profile.
  const fs::path profile = temp_dir() / own_pid_name(devtools_profile_name);
  remove_tree_quietly(profile);
  std::error_code ec;
  fs::create_directories(profile, ec);
  if (ec) throw Failure(ec.message());

  BrowserRunFolder run;
  std::optional<ChildProcess> child;
  try {
    // The browser's output goes to this process's output, unlike the screenshot mode, which
    // captures it.
    child.emplace(ChildProcess::start(browser, devtools_browser_args(profile.string(), lang),
                                      Output::inherit, run.environment()));
  } catch (const Failure& failure) {
    // A spawn failure ends this attempt; the caller's loop moves on to the next browser.
    remove_tree_quietly(profile);  // no browser, no reason to leave its folder behind
    throw Failure("spawn " + browser + " for CDP: " + failure.text());
  }

  // The capture's failure is kept rather than rethrown at once, so the browser is killed, waited
  // for and its profile removed on both paths. A co_await may not appear inside a catch handler,
  // which is why the wait comes after it.
  std::optional<std::vector<std::string>> addresses;
  std::string error;
  try {
    addresses = co_await cdp_capture_full_page(profile, url, full_page, lang, viewport_width,
                                               viewport_height);
  } catch (const std::exception& failure) {
    error = error_text(failure);
  }
  // The browser is waited for after the kill, before its profile folder is removed.
  child->kill();
  co_await child->wait();
  remove_tree_quietly(profile);
  if (!addresses) throw Failure(error);
  co_return std::move(*addresses);
}

// Phase A: the first browser that completes a DevTools capture gives the key picture addresses.
Task<std::optional<std::vector<std::string>>> capture_over_devtools(const std::string& url,
                                                                    const std::string& lang,
                                                                    const fs::path& full_page) {
  // Candidates are tried in list order; the first success returns at once, so later browsers never
  // start.
  for (const char* entry : BROWSER_CANDIDATES) {
    const std::string browser = entry;
    std::string error;
    try {
      auto addresses = co_await devtools_attempt(browser, url, lang, full_page);
      log_line("[screenshot] CDP capture succeeded via " + browser);
      co_return addresses;
    } catch (const Failure& failure) {
      error = failure.text();
    }
    log_line("[screenshot] CDP capture failed via " + browser + ": " + error);
    // A failed attempt may leave part of the picture; removing it means the next browser and phase
    // B start without a file.
    remove_quietly(full_page);
  }
  co_return std::nullopt;
}

// Phase B: the browser's own screenshot mode; true when one browser wrote `full_page`.
Task<bool> capture_in_screenshot_mode(const std::string& url, const std::string& lang,
                                      const fs::path& full_page) {
  for (const char* entry : BROWSER_CANDIDATES) {
    const std::string browser = entry;
    // An address beginning with "-" would be read as a switch: no browser is given it.
    if (url.starts_with("-")) {
      log_line("[screenshot] " + browser + " spawn err: the address begins with \"-\"");
      continue;
    }
    BrowserRunFolder folder;
    ProcessOptions options;
    options.output = Output::capture;
    options.time_limit = screenshot_mode_limit;
    options.environment = folder.environment();
    clear_output_path(full_page);
    ProcessOutcome run =
        co_await run_process(browser, screenshot_mode_args(url, full_page.string(), lang), options);
    if (!run.started) {
      log_line("[screenshot] " + browser + " spawn err: " + run.start_error);
      continue;
    }
    std::error_code ec;
    // Success needs three things: the file exists, png_is_whole accepts it and the run did not
    // time out. A whole file from a browser that hit the time limit is still discarded.
    const bool written = fs::exists(full_page, ec);
    // A browser that could not write the whole file (a full disk) still exits with status 0.
    const bool whole = written && png_is_whole(full_page);
    if (whole && !run.timed_out) co_return true;
    if (written && !whole)
      log_line("[screenshot] " + browser + " wrote an incomplete " + path_text(full_page.filename()));
    log_line("[screenshot] " + browser + " exit " + run.status_text() +
             ", file=" + (written ? "true" : "false"));
    // Removed after every unsuccessful browser, whatever the reason, so the next one writes into
    // an empty path.
    remove_quietly(full_page);
  }
  co_return false;
}

}  // namespace

// Port 0 lets the browser choose its DevTools port. The page starts at about:blank, and the
// capture later loads `url` over the protocol.
std::vector<std::string> devtools_browser_args(const std::string& profile_dir,
                                               const std::string& lang) {
  std::vector<std::string> args = {"--headless=new",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-background-networking",
                                   "--mute-audio",
                                   "--hide-scrollbars",
                                   "--user-data-dir=" + profile_dir,
                                   "--remote-debugging-port=0"};
  // --lang is added only when locale_for_lang maps `lang` to a locale.
  if (auto locale = locale_for_lang(lang)) args.push_back("--lang=" + *locale);
  args.push_back("about:blank");
  return args;
}

// The address goes last, after every switch.
std::vector<std::string> screenshot_mode_args(const std::string& url, const std::string& output,
                                              const std::string& lang) {
  std::vector<std::string> args = {"--headless=new",
                                   "--disable-gpu",
                                   "--hide-scrollbars",
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-background-networking",
                                   "--mute-audio",
                                   "--default-background-color=00000000",
                                   "--virtual-time-budget=6000",
                                   "--window-size=1280,12000",
                                   "--page",
                                   "--screenshot=" + output};
  if (auto locale = locale_for_lang(lang)) args.push_back("--lang=" + *locale);
  args.push_back(url);
  return args;
}

Task<ScreenshotSet> capture_screenshots(std::string url, std::string lang, unsigned shot_count,
                                        std::optional<ColorScheme> scheme,
                                        PageStyleSheets style_sheets) {
  const fs::path shots = shots_dir();
  if (std::error_code ec = make_real_folder(shots)) throw Failure(ec.message());
  const fs::path full_page = shots / "full_page.png";
  // A picture left from an earlier run is removed before either phase writes one.
  remove_quietly(full_page);

  ScreenshotSet result;
  // Every awaited value is named before it is tested (see the compiler notes in the house rules).
  auto addresses = co_await capture_over_devtools(url, lang, full_page);
  if (addresses) {
    // On the DevTools path the scheme is the given one or light; the page's style sheets are not
    // read.
    co_await put_on_canvas(full_page, scheme.value_or(ColorScheme::light));
    co_await autocrop_bottom_padding(full_page);
    result.picture_paths = co_await collect_page_pictures(std::move(*addresses), shots);
  } else {
    const bool captured = co_await capture_in_screenshot_mode(url, lang, full_page);
    if (!captured) throw Failure(SCREENSHOT_FAILED_ERROR);
    // The canvas shows only where the page left the picture transparent; only then does the
    // scheme its style sheets ask for matter.
    if (!scheme && png_layout(full_page).transparent)
      scheme = co_await style_sheet_scheme(url, lang, std::move(style_sheets));
    // Also reached with the given scheme, or with light when the picture has no transparency.
    co_await put_on_canvas(full_page, scheme.value_or(ColorScheme::light));
    // Only this path logs the trim, with heights before and after when autocrop_bottom_padding
    // reports one.
    auto trim = co_await autocrop_bottom_padding(full_page);
    if (trim)
      log_line("[screenshot] auto-cropped bottom padding: " + std::to_string(trim->height_before) +
               "px \u2192 " + std::to_string(trim->height_after) + "px");
  }
  // Both paths end here with full_page.png on its canvas and trimmed.
  result.screenshot_paths =
      co_await make_portrait_crops(full_page, shots, shot_count, crop_fallback_width);
  co_return result;
}

}  // namespace lf
