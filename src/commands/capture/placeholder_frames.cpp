#include "commands/capture/placeholder_frames.h"

#include "commands/capture/overlay_text.h"
#include "platform/files.h"
#include "platform/process.h"

#include <array>
#include <system_error>

namespace lf {

namespace fs = std::filesystem;

std::string placeholder_filter(const std::string& escaped_text,
                               const std::optional<std::string>& font) {
  if (!font) return "null";
  return "drawtext=text='" + escaped_text + "':fontcolor=white:fontsize=48:fontfile='" + *font +
         "':x=(w-text_w)/2:y=(h-text_h)/2";
}

Task<std::vector<std::string>> make_placeholder_frames(std::string overlay_text) {
  static constexpr std::array<const char*, 3> colours = {"#6366f1", "#0ea5e9", "#8b5cf6"};
  const fs::path shots = shots_dir();
  make_real_folder(shots);

  const auto font = font_for_text(overlay_text);
  const std::string filter = placeholder_filter(escape_drawtext_short(overlay_text), font);

  std::vector<std::string> frames;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const fs::path frame = shots / ("fallback_" + std::to_string(i) + ".png");
    const std::string source = std::string("color=c=") + colours[i] + ":s=1080x1920:d=1";
    std::vector<std::string> args = {"-y",  "-f",   "lavfi",     "-i", source,
                                     "-vf", filter, "-frames:v", "1",  frame.string()};
    clear_output_path(frame);
    ProcessOutcome drawn = co_await run_process("ffmpeg", std::move(args));
    if (!drawn.succeeded()) {
      // The text could not be drawn (or ffmpeg is missing): a plain colour frame instead.
      ProcessOptions inherit;
      inherit.output = Output::inherit;
      std::vector<std::string> plain = {"-y",   "-f",        "lavfi", "-i",
                                        source, "-frames:v", "1",     frame.string()};
      ProcessOutcome plain_drawn = co_await run_process("ffmpeg", std::move(plain), inherit);
      // Listed all the same, but never as a half-written file.
      std::error_code ec;
      if (!plain_drawn.succeeded()) fs::remove(frame, ec);
    }
    frames.push_back(path_text(frame));
  }
  co_return frames;
}

}  // namespace lf
