// Trimming a uniform band off the bottom of the full-page screenshot.
#pragma once

#include "platform/runtime.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lf {

struct RowAverage {
  std::uint32_t r = 0;
  std::uint32_t g = 0;
  std::uint32_t b = 0;
  bool operator==(const RowAverage&) const = default;
};

// The integer average colour of row `row` of an rgb24 frame whose rows are `stride` bytes;
// none when the row lies outside `raw` or holds no whole pixel.
std::optional<RowAverage> row_average_rgb(std::string_view raw, std::size_t stride,
                                          std::size_t row);

// "crop=<width>:<height>:0:0": keeps the top `height` rows.
std::string crop_top_filter(std::uint64_t width, std::uint64_t height);

// The number of rows from the top down to the lowest row that differs from the bottom row by
// more than 6 in some channel (0 when every row matches); none without one whole row.
std::optional<std::size_t> content_rows(std::string_view raw, std::size_t width);

struct TrimResult {
  std::int64_t height_before = 0;
  std::int64_t height_after = 0;
};

// Replaces the PNG image by a copy without its uniform bottom band when that band is more than
// 50 rows high. The copy is made as `cropped.png` beside the image and moved over it. Gives the
// heights when the image was replaced; every failure leaves the image untouched.
Task<std::optional<TrimResult>> autocrop_bottom_padding(std::filesystem::path image);

}  // namespace lf
