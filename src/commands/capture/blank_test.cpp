/*
 * Decides whether a screenshot is essentially one colour. ffmpeg shrinks the image to a 64 x 64
 * rgb24 frame, and judge_blank sorts each pixel into one of 4,096 colour bins keyed by the top
 * four bits of each channel. is_blank_image then logs that verdict and returns it.
 */
#include "commands/capture/blank_test.h"

#include "platform/diagnostics.h"
#include "platform/process.h"
#include "platform/utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace lf {

namespace {

// The size of a full 64 x 64 rgb24 frame (12,288 bytes); any shorter ffmpeg output counts as not
// blank.
constexpr std::size_t reduced_frame_bytes = 64 * 64 * 3;

// The final component of the path for the log line; "?" when there is none or it is not UTF-8.
std::string file_label(const std::filesystem::path& image) {
  std::string name = image.filename().string();
  if (name.empty() || utf8_sanitize(name) != name) return "?";
  return name;
}

}  // namespace

BlankVerdict judge_blank(std::string_view raw) {
  std::array<std::uint32_t, 4096> bins{};
  BlankVerdict v;
  v.pixels = raw.size() / 3;
  for (std::size_t p = 0; p < v.pixels; ++p) {
    auto r = static_cast<unsigned char>(raw[p * 3]);
    auto g = static_cast<unsigned char>(raw[p * 3 + 1]);
    auto b = static_cast<unsigned char>(raw[p * 3 + 2]);
    // Each channel gives one base-16 digit of the bin index, e.g. pixel (0xF3, 0x21, 0x80) lands
    // in bin 15*256 + 2*16 + 8 = 3,880.
    ++bins[(r >> 4) * 256 + (g >> 4) * 16 + (b >> 4)];
  }
  for (auto count : bins) {
    if (count != 0) ++v.distinct;
    v.dominant = std::max<std::size_t>(v.dominant, count);
  }
  // Both sides are scaled to whole numbers so no division is needed: with 4,096 pixels and
  // dominant 3,700, 370,000 >= 368,640 holds, so the image is blank if it also has fewer than 7
  // non-empty bins.
  v.blank = v.distinct < 7 && v.dominant * 100 >= v.pixels * 90;
  return v;
}

Task<bool> is_blank_image(std::filesystem::path image) {
  std::vector<std::string> args = {
      "-y",       "-v",       "error", "-i", image.string(), "-vf", "scale=64:64:flags=area", "-f",
      "rawvideo", "-pix_fmt", "rgb24", "-"};
  ProcessOutcome run = co_await run_process("ffmpeg", std::move(args));
  if (!run.succeeded() || run.out.size() < reduced_frame_bytes) co_return false;
  BlankVerdict v = judge_blank(run.out);
  log_line("[screenshot] blank-check " + file_label(image) +
           ": distinct=" + std::to_string(v.distinct) + " dominant=" + std::to_string(v.dominant) +
           "/" + std::to_string(v.pixels) + " \u2192 " + (v.blank ? "BLANK" : "has content"));
  co_return v.blank;
}

}  // namespace lf
