#include "commands/surface/env_check.h"

#include "platform/process.h"

#include <sys/stat.h>

namespace lf {

namespace {

// A probe that never answers must not hang the check.
constexpr std::chrono::seconds kProbeLimit{10};

bool path_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;  // follows links; a folder counts too
}

}  // namespace

bool is_path_candidate(const std::string& entry) {
  return entry.find('/') != std::string::npos || entry.find('\\') != std::string::npos;
}

Task<bool> command_succeeds(std::string program, std::vector<std::string> args) {
  ProcessOptions options;
  options.output = Output::capture;
  options.time_limit = kProbeLimit;
  ProcessOutcome outcome = co_await run_process(std::move(program), std::move(args), options);
  co_return outcome.succeeded();
}

Task<EnvCheck> check_env() {
  EnvCheck check;
  // (g++ 12 cannot take a braced list inside co_await, so the argument lists are named.)
  std::vector<std::string> ffmpeg_args{"-version"};
  std::vector<std::string> tts_args{"--help"};
  std::vector<std::string> python_args{"-m", "edge_tts", "--help"};
  check.ffmpeg = co_await command_succeeds("ffmpeg", std::move(ffmpeg_args));
  check.tts = co_await command_succeeds("edge-tts", std::move(tts_args));
  if (!check.tts) check.tts = co_await command_succeeds("python3", std::move(python_args));
  for (const char* entry : BROWSER_CANDIDATES) {
    std::string candidate = entry;
    bool found = is_path_candidate(candidate) ? path_exists(candidate)
                                              : find_on_path(candidate).has_value();
    if (found) {
      check.browser = candidate;
      break;
    }
  }
  co_return check;
}

}  // namespace lf
