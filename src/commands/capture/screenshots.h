// Photographing the crawled page: a DevTools full-page capture, else the browser's own
// screenshot mode; then the bottom-band trim, the page's pictures and the portrait crops.
#pragma once

#include "commands/capture/page_color_scheme.h"
#include "platform/runtime.h"

#include <optional>
#include <string>
#include <vector>

namespace lf {

inline constexpr const char* SCREENSHOT_FAILED_ERROR =
    "browser screenshot failed \u2014 install Edge or Chrome";

struct ScreenshotSet {
  std::vector<std::string> screenshot_paths;  // full_page.png first, then its non-blank crops
  std::vector<std::string> picture_paths;     // the usable site_<i>.png pictures
};

// Throws Failure when the shots folder cannot be made, when no browser gives a screenshot
// (SCREENSHOT_FAILED_ERROR) or when the page is blank. Where the page paints no background the
// screenshot shows the canvas of its colour scheme, as the browser's window does. Without a
// scheme from the page's HTML, the browser's screenshot mode (which leaves the canvas
// transparent) reads the one `style_sheets` ask for; white when they name none.
Task<ScreenshotSet> capture_screenshots(std::string url, std::string lang, unsigned shot_count,
                                        std::optional<ColorScheme> scheme = std::nullopt,
                                        PageStyleSheets style_sheets = {});

// The arguments of a headless browser serving the DevTools protocol on a port of its choosing.
std::vector<std::string> devtools_browser_args(const std::string& profile_dir,
                                               const std::string& lang);
// The arguments of a browser taking its own screenshot of `url` into `output`.
std::vector<std::string> screenshot_mode_args(const std::string& url, const std::string& output,
                                              const std::string& lang);

}  // namespace lf
