#include "commands/composition/compose.h"

#include "commands/composition/audio_duration.h"
#include "commands/composition/cues.h"
#include "commands/composition/filter_graph.h"
#include "commands/composition/number_text.h"
#include "commands/composition/scene_plan.h"
#include "platform/diagnostics.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/nul_refusal.h"
#include "platform/process.h"
#include "platform/text_units.h"
#include "platform/utf8.h"

#include <filesystem>
#include <system_error>

namespace lf {

namespace {

constexpr std::string_view kStep = "compose";

// The work for run_blocking is a named closure: g++ 12 destroys a lambda written inside a
// co_await expression twice.
Task<void> remove_quietly(std::filesystem::path path) {
  auto work = [path] {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return 0;
  };
  co_await run_blocking(std::move(work));
}

// Runs `work` on the blocking pool; the text of the Failure it ends with, if any.
template <class Work>
Task<std::optional<std::string>> failure_of(Work work) {
  auto guarded = [work]() -> std::optional<std::string> {
    try {
      work();
    } catch (const Failure& failure) {
      return failure.text();
    }
    return std::nullopt;
  };
  auto error = co_await run_blocking(std::move(guarded));
  co_return error;
}

// Creates the output's folder and saves the encode at the user's path; the system's reason on
// failure.
Task<std::optional<std::string>> save_copy(std::filesystem::path from, std::string output_path) {
  auto work = [from, output_path] {
    std::filesystem::path to(output_path);
    std::error_code ec;
    if (auto parent = to.parent_path(); !parent.empty())
      std::filesystem::create_directories(parent, ec);
    save_file_copy(from, to);
  };
  return failure_of(std::move(work));
}

// The graph goes to the encoder in a file: a long narration's graph passes the size the
// system allows for one command-line argument.
Task<std::optional<std::string>> write_graph(std::filesystem::path path, std::string graph) {
  auto work = [path, graph] { write_file_bytes(path, graph); };
  return failure_of(std::move(work));
}

std::string save_failure(const std::string& output_path, const std::string& reason) {
  return "Failed to save video to '" + output_path + "': " + reason +
         ".  Try choosing a different folder (e.g. Desktop).";
}

Task<double> settle_duration(const ComposeRequest& req) {
  auto measured = co_await measure_audio_duration(req.audio_path);
  double duration = 12.0;
  if (measured && *measured > 0)
    duration = *measured;
  else if (req.audio_duration && *req.audio_duration > 0)
    duration = *req.audio_duration;
  if (!(req.audio_duration && *req.audio_duration > 0 && *req.audio_duration == duration))
    log_line("[compose] audio_duration from frontend " + optional_float_text(req.audio_duration) +
             " \u2014 using measured " + fixed_text(duration, 2) + "s");
  co_return duration;
}

}  // namespace

Task<std::string> compose_video(AppHandle app, ComposeRequest req) {
  emit_progress(app, kStep, 10,
                "Planning template=" + req.template_name + ", " +
                    std::to_string(req.screenshot_paths.size()) + " shots");
  std::vector<std::string> args{"-y", "-loglevel", "error"};
  if (req.screenshot_paths.empty()) throw Failure("No screenshot frames available");
  // The system would read a path only up to a NUL: refused before anything is made.
  refuse_nul("screenshot_paths", "path", req.screenshot_paths);
  refuse_nul("audio_path", "path", {req.audio_path});
  if (holds_nul(req.output_path))
    throw Failure(save_failure(req.output_path, std::string(kPathHoldsNul)));
  refuse_nul("site_images", "path", req.site_images);
  // A device, FIFO or socket is no place for the video, nor a link planted by another user:
  // refused before minutes of encoding.
  if (std::string reason = save_refusal(req.output_path); !reason.empty())
    throw Failure(save_failure(req.output_path, reason));

  const double duration = co_await settle_duration(req);
  const auto cues = co_await select_cues(req.audio_path, req.subtitles, duration);
  const ScenePlan plan = plan_scenes(req, duration, cues);
  const FilterGraph graph = build_filter_graph(req, plan, duration, cues, args);

  const auto temp_video = temp_dir() / own_pid_name(compose_video_name);
  const auto graph_file = temp_dir() / own_pid_name(compose_graph_name);
  const double length = duration + plan.intro_seconds + plan.outro_seconds;
  for (std::string a : {std::string("-filter_complex_script"), path_text(graph_file), std::string("-map"),
                        std::string("[outv]"), std::string("-map"), graph.audio_map,
                        std::string("-t"), fixed_text(length, 3)})
    args.push_back(std::move(a));
  for (const char* a : VIDEO_CODEC_ARGS) args.push_back(a);
  for (const char* a : {"-r", "30", "-aspect"}) args.push_back(a);
  // The label matches the size encoded: the plan's own ratio (9:16 for any other text).
  args.push_back(std::to_string(plan.ratio_w) + ":" + std::to_string(plan.ratio_h));
  for (const char* a : {"-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart"})
    args.push_back(a);
  args.push_back(path_text(temp_video));

  log_line("[Lumaframe] ffmpeg filter_complex:\n" + graph.graph);
  emit_progress(app, kStep, 40, "Running FFmpeg encoding...");

  clear_output_path(temp_video);
  if (auto error = co_await write_graph(graph_file, graph.graph))
    throw Failure("ffmpeg filter graph: " + *error);
  auto encode = co_await run_process("ffmpeg", std::move(args));
  co_await remove_quietly(graph_file);
  if (!encode.started) throw Failure("ffmpeg spawn: " + encode.start_error);
  if (!encode.succeeded()) {
    std::string reason = trim_text(utf8_sanitize(encode.err));
    // Killed encoders say nothing: say how it ended instead.
    if (reason.empty()) reason = encode.status_text();
    std::string message = "FFmpeg failed: " + reason;
    emit_progress(app, kStep, 100, message);
    co_await remove_quietly(temp_video);
    throw Failure(message);
  }

  if (auto error = co_await save_copy(temp_video, req.output_path))
    throw Failure(save_failure(req.output_path, *error));
  co_await remove_quietly(temp_video);
  emit_progress(app, kStep, 100, "Video ready!");
  co_return req.output_path;
}

}  // namespace lf
