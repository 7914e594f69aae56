#include "commands/composition/compose.h"

#include "commands/composition/audio_duration.h"
#include "commands/composition/cues.h"
#include "commands/composition/filter_graph.h"
#include "commands/composition/number_text.h"
#include "commands/composition/scene_plan.h"
#include "commands/composition/text_units.h"
#include "platform/diagnostics.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/process.h"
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

// Creates the output's folder and copies the encode there; the error text on failure.
Task<std::optional<std::string>> save_copy(std::filesystem::path from, std::string output_path) {
  auto work = [from, output_path]() -> std::optional<std::string> {
    std::filesystem::path to(output_path);
    std::error_code ec;
    if (auto parent = to.parent_path(); !parent.empty())
      std::filesystem::create_directories(parent, ec);
    ec.clear();
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return ec.message();
    return std::nullopt;
  };
  auto error = co_await run_blocking(std::move(work));
  co_return error;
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

  const double duration = co_await settle_duration(req);
  const auto cues = co_await select_cues(req.audio_path, req.subtitles, duration);
  const ScenePlan plan = plan_scenes(req, duration, cues);
  const FilterGraph graph = build_filter_graph(req, plan, duration, cues, args);

  const auto temp_video = temp_dir() / ("lumaframe_tmp_" + process_id_text() + ".mp4");
  const double length = duration + plan.intro_seconds + plan.outro_seconds;
  for (std::string a : {std::string("-filter_complex"), graph.graph, std::string("-map"),
                        std::string("[outv]"), std::string("-map"), graph.audio_map,
                        std::string("-t"), fixed_text(length, 3)})
    args.push_back(std::move(a));
  for (const char* a : {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "26", "-pix_fmt",
                        "yuv420p", "-r", "30", "-aspect"})
    args.push_back(a);
  args.push_back(req.aspect_ratio);
  for (const char* a : {"-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart"})
    args.push_back(a);
  args.push_back(path_text(temp_video));

  log_line("[Lumaframe] ffmpeg filter_complex:\n" + graph.graph);
  emit_progress(app, kStep, 40, "Running FFmpeg encoding...");

  clear_output_path(temp_video);
  auto encode = co_await run_process("ffmpeg", std::move(args));
  if (!encode.started) throw Failure("ffmpeg spawn: " + encode.start_error);
  if (!encode.succeeded()) {
    std::string message = "FFmpeg failed: " + trim_text(utf8_sanitize(encode.err));
    emit_progress(app, kStep, 100, message);
    co_await remove_quietly(temp_video);
    throw Failure(message);
  }

  if (auto error = co_await save_copy(temp_video, req.output_path))
    throw Failure("Failed to save video to '" + req.output_path + "': " + *error +
                  ".  Try choosing a different folder (e.g. Desktop).");
  co_await remove_quietly(temp_video);
  emit_progress(app, kStep, 100, "Video ready!");
  co_return req.output_path;
}

}  // namespace lf
