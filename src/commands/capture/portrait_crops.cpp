/*
 * Turns one full-page screenshot into a list of previews. plan_portrait_crops works out a 9:16
 * window and evenly spread tops. make_portrait_crops checks that the page is not blank, then runs
 * one ffmpeg crop per top. It drops crops that fail, are blank or were not written, and the full
 * page always leads the list it gives back.
 */
#include "commands/capture/portrait_crops.h"

#include "commands/capture/blank_test.h"
#include "commands/capture/png_size.h"
#include "platform/diagnostics.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/process.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

namespace lf {

namespace {

// Truncates toward zero into a signed 64-bit integer, saturating; not-a-number gives 0.
std::int64_t truncate_saturating(double value) {
  if (std::isnan(value)) return 0;
  // Out-of-range doubles are pinned to the int64 limits before the cast, which could not represent
  // them.
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace

CropPlan plan_portrait_crops(std::uint32_t width, std::uint32_t height, unsigned shot_count) {
  const std::int64_t h = height;
  // At least 2, so the clamp below has a valid range even for a page of height 0 or 1.
  const std::int64_t top_limit = std::max<std::int64_t>(h, 2);
  std::int64_t window = truncate_saturating(static_cast<double>(width) * 16.0 / 9.0);
  window = std::clamp<std::int64_t>(window, 2, top_limit);

  CropPlan plan{window, {}};
  // shot_count includes the full page, so there is one crop fewer: width 1080, height 5000 and
  // shot_count 4 give window 1920, span 3080 and tops 0, 1540 and 3080, and the last crop ends at
  // the page's bottom.
  const unsigned k = shot_count == 0 ? 0 : shot_count - 1;
  // A page no taller than the window gives span 0, so every top is 0.
  const std::int64_t span = h - window < 1 ? 0 : h - window;
  for (unsigned i = 0; i < k; ++i) {
    const std::int64_t y =
        k >= 2 ? truncate_saturating(static_cast<double>(i) * static_cast<double>(span) /
                                     static_cast<double>(k - 1))
               : 0;
    plan.tops.push_back(y);
  }
  return plan;
}

Task<std::vector<std::string>> make_portrait_crops(std::filesystem::path full_page,
                                                   std::filesystem::path shots_dir,
                                                   unsigned shot_count,
                                                   std::uint32_t fallback_width) {
  const auto size = png_size(full_page);
  const std::uint32_t w = size ? size->width : fallback_width;
  const std::uint32_t h = size ? size->height : 4000;
  const CropPlan plan = plan_portrait_crops(w, h, shot_count);

  const bool page_blank = co_await is_blank_image(full_page);
  // The throw comes before any crop is made, so a blank page leaves no crop files.
  if (page_blank) throw Failure(BLANK_PAGE_ERROR);

  std::vector<std::string> paths{path_text(full_page)};
  for (std::size_t i = 0; i < plan.tops.size(); ++i) {
    const std::string index = std::to_string(i);
    const std::string y = std::to_string(plan.tops[i]);
    const std::filesystem::path crop = shots_dir / ("crop_" + index + ".png");
    std::vector<std::string> args = {
        "-y",
        "-v",
        "error",
        "-i",
        full_page.string(),
        "-vf",
        "crop=" + std::to_string(w) + ":" + std::to_string(plan.window) + ":0:" + y,
        crop.string()};
    clear_output_path(crop);
    const ProcessOutcome made = co_await run_process("ffmpeg", std::move(args));
    std::error_code ec;
    // A crop ffmpeg could not finish (a full disk) is not offered.
    if (!made.succeeded()) {
      std::filesystem::remove(crop, ec);
      continue;
    }
    const bool crop_blank = co_await is_blank_image(crop);
    if (crop_blank) {
      std::filesystem::remove(crop, ec);
      log_line("[screenshot] crop preview_" + index + " at y=" + y +
               " has no page content \u2014 dropped");
      continue;
    }
    // A crop ffmpeg could not write is not offered (the blank test cannot judge a missing file).
    if (!std::filesystem::exists(crop, ec)) continue;
    paths.push_back(path_text(crop));
    log_line("[screenshot] crop preview_" + index + " at y=" + y + " \u2192 " +
             std::to_string(plan.window));
  }
  log_line("[screenshot] captured 1 full-page (" + std::to_string(w) + "x" + std::to_string(h) +
           ") + " + std::to_string(paths.size() - 1) + " non-blank 9:16 crops (of " +
           std::to_string(plan.tops.size()) + ")");
  co_return paths;
}

}  // namespace lf
