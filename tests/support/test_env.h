// Paths and small fixtures shared by the test suites.
#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

namespace lf::test {

namespace fs = std::filesystem;

fs::path source_dir();
fs::path stand_ins_dir();    // tests/stand-ins
fs::path fixtures_dir();     // tests/fixtures
fs::path invoke_path();      // the lumaframe-invoke harness

// A fresh empty folder under the system temporary folder, removed by the destructor.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  fs::path path;
};

// Sets an environment variable for the lifetime of the object, restoring the old value after.
struct ScopedEnv {
  ScopedEnv(std::string name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  std::string name;
  bool had_old = false;
  std::string old;
};

// PATH with `folder` in front (for stand-ins and the root browser wrapper).
std::string path_with_first(const fs::path& folder);
// True when running as root (Chromium then needs the wrapper in stand-ins/root-browser).
bool running_as_root();
// The id of a process that has ended (a child that exited and was reaped).
pid_t ended_process_id();

}  // namespace lf::test

#include "platform/runtime.h"

#include <chrono>
#include <future>

namespace lf::test {

// Runs one task to completion on a fresh io_context on this thread and returns its result
// (rethrowing its exception). The loop goes only once no blocking job still signals it.
template <class T>
T run_task(Task<T> task) {
  asio::io_context io;
  auto future = asio::co_spawn(io, std::move(task), asio::use_future);
  io.run();
  wait_until_unheld(io);
  return future.get();
}

// Result of one run of the command harness.
struct InvokeRun {
  int exit_code = -1;
  std::vector<std::string> events;  // payloads of "event progress" lines, in order
  std::string answer_kind;          // "ok" or "err"
  std::string answer;               // the JSON after "ok " / "err "
  std::string stderr_text;
  bool timed_out = false;           // ended by the limit, not by itself
};

// Runs `lumaframe-invoke command args_json` with extra environment settings ("NAME=value").
InvokeRun run_invoke(const std::string& command, const std::string& args_json,
                     const std::vector<std::string>& env = {});
// The same, started through `launcher` (the words before `env` on the command line) and ended
// when it runs longer than `limit`.
InvokeRun run_invoke_through(const std::vector<std::string>& launcher, const std::string& command,
                             const std::string& args_json, const std::vector<std::string>& env,
                             std::chrono::seconds limit);

}  // namespace lf::test
