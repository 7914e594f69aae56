// Start-up time of the real program: from the moment it is started (just before exec) to the
// page's first paint, as reported by the program's paint hook (LUMAFRAME_PAINT_PROBE=1).
// Needs an X display (see the .sh).
//   shell_startup_bench PROGRAM [RUNS=7]
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Handed to `posix_spawn` so the child inherits the XDG folders and the paint probe set in main.
extern char** environ;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The program's reported `timeOrigin` and `painted` are subtracted from this, so it uses the wall
// clock in milliseconds since the epoch, not a steady clock.
double wall_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Milliseconds from just before the spawn; `first_contentful_paint` stays empty when the report
// has no number for it.
struct Run {
  double page_start = 0, painted = 0;
  std::optional<double> first_contentful_paint;
};

// Starts the program, waits (at most 60 s) for its "[paint]" line, then ends it.
std::optional<Run> one_run(const std::string& program) {
  int err_pipe[2];
  // The child gets the write end as its standard error through dup2, which clears close-on-exec on
  // fd 2 only, so the pipe's own descriptors do not leak into the program.
  if (pipe2(err_pipe, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  const double started = wall_ms();
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, a read returns 0 once the program closes its standard
  // error, which ends the loop.
  close(err_pipe[1]);
  if (rc != 0) {
    close(err_pipe[0]);
    return std::nullopt;
  }
  std::string err;
  std::optional<Run> run;
  const double give_up = started + 60000;
  while (!run && wall_ms() < give_up) {
    pollfd p{err_pipe[0], POLLIN, 0};
    // A 200 ms poll lets the loop recheck the 60 s deadline even when the program writes nothing.
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(err_pipe[0], buffer, sizeof buffer);
    if (n <= 0) break;
    err.append(buffer, static_cast<size_t>(n));
    // Output may arrive in pieces, so the whole collected text is searched again on each read;
    // until a newline follows the marker, reading goes on. The JSON starts 8 characters past the
    // marker, its length.
    const auto at = err.find("[paint] ");
    const auto end = at == std::string::npos ? at : err.find('\n', at);
    if (end == std::string::npos) continue;
    const json report = json::parse(err.substr(at + 8, end - at - 8), nullptr, false);
    if (report.is_discarded()) break;
    run = Run{report["timeOrigin"].get<double>() - started, report["painted"].get<double>() - started,
              std::nullopt};
    if (report["firstContentfulPaint"].is_number())
      run->first_contentful_paint = report["firstContentfulPaint"].get<double>() - started;
  }
  // The program is ended and reaped on every path, found or not.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  close(err_pipe[0]);
  if (!run) std::fprintf(stderr, "no paint report; the program said:\n%s\n", err.c_str());
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: shell_startup_bench PROGRAM [RUNS=7]\n");
    return 2;
  }
  const std::string program = fs::absolute(argv[1]).string();
  const int runs = argc > 2 ? std::stoi(argv[2]) : 7;
  // The program's own data and cache folders, kept across the runs as they are for a user.
  const fs::path scratch = fs::temp_directory_path() / ("lf_startup_bench_" + std::to_string(getpid()));
  fs::create_directories(scratch);
  setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
  setenv("LUMAFRAME_PAINT_PROBE", "1", 1);

  std::vector<double> painted;
  std::vector<double> fcp;
  for (int i = 0; i < runs; ++i) {
    const auto run = one_run(program);
    if (!run) return 1;
    std::printf("run %d: page started at %.0f ms, first frame drawn at %.0f ms", i + 1,
                run->page_start, run->painted);
    if (run->first_contentful_paint) {
      std::printf(", first-contentful-paint %.0f ms", *run->first_contentful_paint);
      fcp.push_back(*run->first_contentful_paint);
    }
    std::printf("\n");
    painted.push_back(run->painted);
    // A pause between runs so one run's exit does not overlap the next start.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  std::printf("start -> first paint: best %.0f ms, median %.0f ms (target < 1500 ms)\n",
              *std::min_element(painted.begin(), painted.end()), median(painted));
  if (!fcp.empty())
    std::printf("start -> first-contentful-paint: best %.0f ms, median %.0f ms\n",
                *std::min_element(fcp.begin(), fcp.end()), median(fcp));
  fs::remove_all(scratch);
  return 0;
}
