/*
 * Builds the three coloured placeholder frames. fit_heading cuts the overlay text and fits it with
 * the shared text-fitting code. placeholder_filter turns the fitted layout into an ffmpeg filter,
 * and make_placeholder_frames runs ffmpeg once per colour with that filter. The heading is fitted
 * once and its filter serves all three frames. When a drawn frame fails, a second run paints the
 * colour alone.
 */
#include "commands/capture/placeholder_frames.h"

#include "commands/capture/overlay_text.h"
#include "commands/capture/text_placement.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text_units.h"
#include "platform/unicode_text.h"

#include <algorithm>
#include <array>
#include <system_error>

namespace lf {

namespace fs = std::filesystem;

namespace {

constexpr int kFrameWidth = 1080, kFrameHeight = 1920;

// Pieces marked in_drawing_order get text_shaping=0, so ffmpeg draws their characters without
// shaping them; `place` supplies the x and y options.
std::string drawtext(const DrawnText& piece, int font_size, const std::string& place) {
  return "drawtext=text='" + escape_drawtext_heading(piece.text) +
         "':fontcolor=white:fontsize=" + std::to_string(font_size) + ":fontfile='" + piece.font +
         "':" + (piece.in_drawing_order ? "text_shaping=0:" : "") + place;
}

}  // namespace

std::optional<FittedText> fit_heading(FontBook& fonts, std::string_view text, int frame_width,
                                      int frame_height) {
  // Cut and measured as drawn: 40 drawn characters; a backslash draws as a slash.
  std::string heading = first_chars(drawn_form(text), 40);
  std::replace(heading.begin(), heading.end(), '\\', '/');
  // 48 is the font size tried first.
  auto fitted = fit_overlay_text(fonts, heading, {48, 0, 0, std::nullopt, 1.0}, frame_width,
                                 frame_height);
  // Only a result that exists is logged here: characters no font draws are dropped from the
  // heading, and the heading is still drawn.
  if (fitted && !fitted->left_out.empty())
    log_line("[crawl] no installed font draws " + code_point_list(fitted->left_out) +
             ": left out of the placeholder heading");
  return fitted;
}

std::string placeholder_filter(const std::optional<FittedText>& heading, int frame_width,
                               int frame_height) {
  // "null" is ffmpeg's pass-through filter, so the frames get their colour with no text.
  if (!heading) return "null";
  const TextLayout& layout = heading->layout;
  const Placement centred;
  // A single run is placed by ffmpeg expressions; several runs need pixel positions worked out
  // here, with one drawtext each.
  if (!layout.in_runs)
    return drawtext(layout.pieces.front(), heading->font_size,
                    "x=" + x_expression() + ":y=" + y_expression(centred));
  // Several fonts: each run at its place in the frame.
  const Point origin = block_origin(centred, frame_width, frame_height, layout.block.width,
                                    layout.block.height);
  std::string filters;
  // The drawtexts are joined by commas into one chain; with a block origin of (100, 900), a piece
  // at x=300, y=0 is drawn at x=400:y=900.
  for (const auto& piece : layout.pieces)
    filters += (filters.empty() ? "" : ",") +
               drawtext(piece, heading->font_size,
                        "x=" + std::to_string(origin.x + piece.x) +
                            ":y=" + std::to_string(origin.y + piece.y));
  return filters;
}

Task<std::vector<std::string>> make_placeholder_frames(std::string overlay_text) {
  static constexpr std::array<const char*, 3> colours = {"#6366f1", "#0ea5e9", "#8b5cf6"};
  const fs::path shots = shots_dir();
  make_real_folder(shots);

  FontBook fonts;
  const std::string filter = placeholder_filter(
      fit_heading(fonts, overlay_text, kFrameWidth, kFrameHeight), kFrameWidth, kFrameHeight);

  std::vector<std::string> frames;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const fs::path frame = shots / ("fallback_" + std::to_string(i) + ".png");
    // A one-second colour source of the frame's size; only its first frame is written.
    const std::string source = std::string("color=c=") + colours[i] + ":s=" +
                               std::to_string(kFrameWidth) + "x" + std::to_string(kFrameHeight) +
                               ":d=1";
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
    // The path is pushed whatever the outcome, so the list always holds three paths, one per
    // colour.
    frames.push_back(path_text(frame));
  }
  co_return frames;
}

}  // namespace lf
