// Whether an image holds anything but (nearly) one colour.
#pragma once

#include "platform/runtime.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace lf {

// The verdict on a 64 x 64 rgb24 reduction of an image.
struct BlankVerdict {
  std::size_t distinct = 0;  // colour bins (top four bits per channel) that are not empty
  std::size_t dominant = 0;  // pixels in the fullest bin
  std::size_t pixels = 0;
  bool blank = false;  // fewer than 7 bins and the fullest holds at least 90 % of the pixels
};

// Counts the complete rgb24 pixels of `raw` into the 4,096 bins.
BlankVerdict judge_blank(std::string_view raw);

// Reduces the image to 64 x 64 with ffmpeg and judges it, logging the verdict. When ffmpeg
// cannot be run, fails or gives too little output the image counts as not blank (nothing logged).
Task<bool> is_blank_image(std::filesystem::path image);

}  // namespace lf
