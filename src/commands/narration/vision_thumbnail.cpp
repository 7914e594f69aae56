/*
 * Turns one picture into an inline JPEG data URL: ffmpeg writes a scaled copy to a temporary file,
 * which is read, removed and base64-encoded. Each failure yields nullopt instead of an error, so
 * the caller can skip that picture.
 */
#include "commands/narration/vision_thumbnail.h"

#include "platform/base64.h"
#include "platform/files.h"
#include "platform/process.h"

#include <system_error>
#include <vector>

namespace lf {

namespace {

// The name is built from this process's id, so every call in the process writes the same file.
fs::path thumbnail_path() { return temp_dir() / own_pid_name(vision_thumbnail_name); }

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace

Task<std::optional<std::string>> make_vision_thumbnail(std::string picture_path) {
  std::error_code ec;
  const fs::file_status status = fs::status(fs::path(picture_path), ec);
  if (ec || !fs::exists(status)) co_return std::nullopt;

  const fs::path thumbnail = thumbnail_path();
  clear_output_path(thumbnail);
  // The filter keeps the width at most 1024 and picks an even height that keeps the aspect ratio
  // (-2).
  std::vector<std::string> args = {"-y",       "-loglevel", "error",
                                   "-i",       picture_path, "-vf",
                                   "scale='min(1024,iw)':-2", "-q:v", "4",
                                   "-frames:v", "1",        path_text(thumbnail)};
  ProcessOptions options;
  options.output = Output::inherit;
  ProcessOutcome outcome = co_await run_process("ffmpeg", std::move(args), options);
  // A tool that never started wrote no file, so there is nothing to remove.
  if (!outcome.started) co_return std::nullopt;
  if (!outcome.succeeded()) {
    remove_quietly(thumbnail);
    co_return std::nullopt;
  }

  std::string bytes;
  try {
    bytes = read_file_bytes(thumbnail);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  remove_quietly(thumbnail);
  if (bytes.empty()) co_return std::nullopt;
  co_return "data:image/jpeg;base64," + base64_encode(bytes);
}

}  // namespace lf
