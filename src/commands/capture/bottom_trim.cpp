/*
 * Removes a uniform band from the bottom of a PNG. ffmpeg decodes the image to raw rgb24 and
 * png_size supplies the width that sets the row stride. content_rows walks upward from the bottom
 * row, comparing each row's average colour with that row. autocrop_bottom_padding then has ffmpeg
 * write the upper rows to a sibling file, which is renamed over the original.
 */
#include "commands/capture/bottom_trim.h"

#include "commands/capture/png_size.h"
#include "platform/files.h"
#include "platform/process.h"

#include <cstdlib>
#include <system_error>

namespace lf {

namespace fs = std::filesystem;

std::optional<RowAverage> row_average_rgb(std::string_view raw, std::size_t stride,
                                          std::size_t row) {
  std::size_t start = 0;
  // Without this check a huge row index could wrap `start` around to an offset that looks valid.
  if (__builtin_mul_overflow(row, stride, &start)) return std::nullopt;
  if (stride < 3 || start > raw.size() || raw.size() - start < stride) return std::nullopt;
  const std::size_t end = start + stride;
  std::uint32_t r = 0, g = 0, b = 0, count = 0;
  // When the stride is not a multiple of 3, the trailing bytes are skipped, so count only ever
  // counts whole pixels.
  for (std::size_t off = start; off + 2 < end; off += 3) {
    r += static_cast<unsigned char>(raw[off]);
    g += static_cast<unsigned char>(raw[off + 1]);
    b += static_cast<unsigned char>(raw[off + 2]);
    ++count;
  }
  if (count == 0) return std::nullopt;
  return RowAverage{r / count, g / count, b / count};
}

std::string crop_top_filter(std::uint64_t width, std::uint64_t height) {
  return "crop=" + std::to_string(width) + ":" + std::to_string(height) + ":0:0";
}

std::optional<std::size_t> content_rows(std::string_view raw, std::size_t width) {
  const std::size_t stride = 3 * width;
  if (stride == 0) return std::nullopt;
  const std::size_t rows = raw.size() / stride;
  if (rows == 0) return std::nullopt;
  const auto reference = row_average_rgb(raw, stride, rows - 1);
  if (!reference) return std::nullopt;
  // Each channel has a tolerance of 6, e.g. averages 250 and 244 match, but 250 and 243 differ.
  auto differs = [](std::uint32_t a, std::uint32_t b) { return (a > b ? a - b : b - a) > 6; };
  std::size_t content = rows;
  while (content > 0) {
    const auto avg = row_average_rgb(raw, stride, content - 1);
    // A row whose average cannot be computed does not stop the walk, so it is counted as part of
    // the band.
    if (avg && (differs(avg->r, reference->r) || differs(avg->g, reference->g) ||
                differs(avg->b, reference->b)))
      break;
    --content;
  }
  return content;
}

Task<std::optional<TrimResult>> autocrop_bottom_padding(fs::path image) {
  const auto size = png_size(image);
  if (!size) co_return std::nullopt;
  std::vector<std::string> args = {"-y", "-v",       "error",    "-i",    image.string(),
                                   "-f", "rawvideo", "-pix_fmt", "rgb24", "-"};
  ProcessOutcome raw = co_await run_process("ffmpeg", std::move(args));
  if (!raw.succeeded()) co_return std::nullopt;
  const auto content = content_rows(raw.out, size->width);
  if (!content) co_return std::nullopt;
  const std::size_t rows = raw.out.size() / (3 * static_cast<std::size_t>(size->width));
  const auto content_signed = static_cast<std::int64_t>(*content);
  const auto height = static_cast<std::int64_t>(size->height);
  // The band must be more than 50 rows high: with height 1,000, content 940 is cropped (940 < 950)
  // while content 960 leaves the image alone.
  if (!(*content < rows && content_signed < height - 50)) co_return std::nullopt;

  const fs::path cropped = image.parent_path() / "cropped.png";
  std::vector<std::string> crop = {"-y",
                                   "-v",
                                   "error",
                                   "-i",
                                   image.string(),
                                   "-vf",
                                   crop_top_filter(size->width, *content),
                                   cropped.string()};
  clear_output_path(cropped);
  const ProcessOutcome made = co_await run_process("ffmpeg", std::move(crop));
  std::error_code ec;
  // A copy ffmpeg could not finish (a full disk) never replaces the image.
  if (!made.succeeded()) fs::remove(cropped, ec);
  if (!fs::exists(cropped, ec)) co_return std::nullopt;
  fs::rename(cropped, image, ec);
  co_return TrimResult{height, content_signed};
}

}  // namespace lf
