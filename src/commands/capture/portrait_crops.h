// Cutting the full-page screenshot into portrait (9:16) previews.
#pragma once

#include "platform/runtime.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lf {

// The error when the full-page screenshot holds nothing.
inline constexpr const char* BLANK_PAGE_ERROR =
    "captured page appears blank \u2014 no content detected in the screenshot";

// Where the crops of a page w x h go: their height and the top of each.
struct CropPlan {
  std::int64_t window = 0;
  std::vector<std::int64_t> tops;
};

// window = w * 16 / 9 clamped to [2, max(h, 2)]; shot_count - 1 tops spread evenly from the top
// of the page to its bottom.
CropPlan plan_portrait_crops(std::uint32_t width, std::uint32_t height, unsigned shot_count);

// Gives the full-page path followed by the crops `crop_<i>.png` (in `shots_dir`) that hold
// content and exist after their ffmpeg run; blank crops are removed. Throws Failure with
// BLANK_PAGE_ERROR when the full page is blank. Without a readable size the page counts as
// `fallback_width` x 4000.
Task<std::vector<std::string>> make_portrait_crops(std::filesystem::path full_page,
                                                   std::filesystem::path shots_dir,
                                                   unsigned shot_count,
                                                   std::uint32_t fallback_width);

}  // namespace lf
