/*
 * Flattens a transparent screenshot onto its scheme's canvas colour: ffmpeg overlays the PNG on a
 * colour source of the same size and writes an opaque RGB copy beside it, which is then renamed
 * over the original.
 */
#include "commands/capture/canvas_background.h"

#include "commands/capture/png_size.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/process.h"

#include <cstdio>
#include <system_error>

namespace lf {

namespace fs = std::filesystem;

// Blended in RGB: a round trip through 4:2:0 would shift the canvas (0x12 comes back 0x11) and
// blur coloured edges.
std::string on_canvas_filter(std::uint32_t width, std::uint32_t height, CanvasColor canvas) {
  char color[16];
  // Two hex digits per channel, so r=18, g=52, b=86 gives "0x123456".
  std::snprintf(color, sizeof color, "0x%02x%02x%02x", canvas.r, canvas.g, canvas.b);
  // shortest=1 stops at the one image frame instead of running on with the endless colour source.
  return std::string("color=c=") + color + ":s=" + std::to_string(width) + "x" +
         std::to_string(height) + "[bg];[bg][0:v]overlay=shortest=1:format=rgb,format=rgb24";
}

Task<void> put_on_canvas(fs::path image, ColorScheme scheme) {
  if (!png_layout(image).transparent) co_return;
  const auto size = png_size(image);
  if (!size) throw Failure("the screenshot is not a readable PNG");
  const CanvasColor canvas = canvas_color(scheme);
  const fs::path flat = image.parent_path() / "on_canvas.png";
  clear_output_path(flat);
  std::vector<std::string> args = {"-y",   "-v", "error", "-i", image.string(), "-filter_complex",
                                   on_canvas_filter(size->width, size->height, canvas),
                                   "-frames:v", "1", flat.string()};
  const ProcessOutcome run = co_await run_process("ffmpeg", std::move(args));
  std::error_code ec;
  // A cut-off PNG counts as a failure too, so a partial file never replaces the screenshot.
  if (!run.succeeded() || !png_is_whole(flat)) {
    fs::remove(flat, ec);
    throw Failure("the screenshot could not be put on its canvas: " +
                  (run.started ? run.status_text() : run.start_error));
  }
  // When the rename fails the original screenshot is left untouched and the flat copy is removed
  // before throwing.
  fs::rename(flat, image, ec);
  if (ec) {
    fs::remove(flat, ec);
    throw Failure("the screenshot could not be put on its canvas: " + ec.message());
  }
}

}  // namespace lf
