/*
 * Flattens a screenshot PNG that has transparency onto white in one ffmpeg run, writing a sibling
 * file and renaming it over the original only once the new PNG checks out as whole.
 */
#include "commands/capture/white_background.h"

#include "commands/capture/png_size.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/process.h"

#include <system_error>

namespace lf {

namespace fs = std::filesystem;

std::string on_white_filter(std::uint32_t width, std::uint32_t height) {
  // The colour source never ends, so shortest=1 stops the output with the one-frame screenshot;
  // rgb24 then drops the alpha.
  return "color=c=white:s=" + std::to_string(width) + "x" + std::to_string(height) +
         "[bg];[bg][0:v]overlay=shortest=1,format=rgb24";
}

Task<void> put_on_white(fs::path image) {
  if (!png_layout(image).transparent) co_return;
  const auto size = png_size(image);
  if (!size) throw Failure("the screenshot is not a readable PNG");
  // Writing beside the image keeps the rename within one folder, and leaves the original untouched
  // if ffmpeg or the check fails.
  const fs::path flat = image.parent_path() / "on_white.png";
  clear_output_path(flat);
  std::vector<std::string> args = {"-y",   "-v", "error", "-i", image.string(), "-filter_complex",
                                   on_white_filter(size->width, size->height),
                                   "-frames:v", "1", flat.string()};
  const ProcessOutcome run = co_await run_process("ffmpeg", std::move(args));
  std::error_code ec;
  if (!run.succeeded() || !png_is_whole(flat)) {
    fs::remove(flat, ec);
    throw Failure("the screenshot could not be put on white: " +
                  (run.started ? run.status_text() : run.start_error));
  }
  fs::rename(flat, image, ec);
  if (ec) {
    fs::remove(flat, ec);
    throw Failure("the screenshot could not be put on white: " + ec.message());
  }
}

}  // namespace lf
