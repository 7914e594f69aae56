// Child processes started with a vfork-style clone from one long-lived thread and watched through
// a pidfd: safe to launch from any worker thread, awaited without blocking a thread, optionally
// bounded in time, and never outliving the program (each child is killed when the program ends,
// however it ends).
#pragma once

#include "platform/runtime.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace lf {

enum class Output {
  capture,  // standard output and standard error are collected
  inherit,  // the child writes to the program's own streams
  discard,  // both go to /dev/null
};

struct ProcessOptions {
  Output output = Output::capture;
  // When set, a child still running after this long is killed and the outcome says `timed_out`.
  std::optional<std::chrono::milliseconds> time_limit;
  std::optional<std::filesystem::path> working_dir;
  // "NAME=value" entries added to (or replacing those of) the program's own environment.
  std::vector<std::string> environment;
  // When not 0, a captured stream longer than this many bytes (or one memory cannot hold) is
  // not read further: the child is killed and the outcome says `output_over_limit`.
  std::size_t output_limit = 0;
};

struct ProcessOutcome {
  bool started = false;
  std::string start_error;  // why the child could not be started (only when !started)
  bool timed_out = false;
  bool output_over_limit = false;
  int exit_code = -1;  // valid when the child exited on its own
  int signal = 0;      // non-zero when the child was ended by a signal
  std::string out;     // captured standard output
  std::string err;     // captured standard error

  bool succeeded() const {
    return started && !timed_out && !output_over_limit && signal == 0 && exit_code == 0;
  }
  // "exit code: N", or "signal: N" for a child ended by a signal.
  std::string status_text() const;
};

// Runs `program` (looked up on PATH unless it holds a '/') with `args`, each passed as one
// argument, and waits for it. Never throws for the child's own failures: see ProcessOutcome.
Task<ProcessOutcome> run_process(std::string program, std::vector<std::string> args,
                                 ProcessOptions options = {});

// A child that runs while its starter does other work (the DevTools browser), then is killed
// and awaited. The child's standard streams go where `output` says (capture is not offered).
class ChildProcess {
 public:
  // Starts the child; throws Failure with the system's error text when it cannot be started.
  static ChildProcess start(const std::string& program, const std::vector<std::string>& args,
                            Output output = Output::discard,
                            const std::vector<std::string>& environment = {});
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ~ChildProcess();  // a child never waited for is killed and reaped here

  pid_t pid() const;
  // Sends SIGKILL to the child and its process group.
  void kill();
  // Waits for the child to end and reaps it.
  Task<ProcessOutcome> wait();

 private:
  struct State;
  explicit ChildProcess(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The first executable file named `name` in the folders of PATH (what `which` does), if any.
std::optional<std::filesystem::path> find_on_path(const std::string& name);

}  // namespace lf
