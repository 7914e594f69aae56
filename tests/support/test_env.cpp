/*
 * Supplies shared test paths, taken from build-time macros. `ScratchDir` retries random names
 * until it creates a new folder. `ScopedEnv` records the previous value of a variable, which it
 * restores, or it unsets the variable if none was set.
 */
#include "support/test_env.h"

#include <cstdlib>
#include <random>

#include <sys/wait.h>
#include <unistd.h>

namespace lf::test {

fs::path source_dir() { return LUMAFRAME_SOURCE_DIR; }
fs::path stand_ins_dir() { return source_dir() / "tests" / "stand-ins"; }
fs::path fixtures_dir() { return source_dir() / "tests" / "fixtures"; }
fs::path invoke_path() { return LUMAFRAME_INVOKE_PATH; }

ScratchDir::ScratchDir() {
  std::random_device rd;
  for (;;) {
    path = fs::temp_directory_path() / ("lf_test_" + std::to_string(getpid()) + "_" +
                                        std::to_string(rd()));
    // `create_directory` returns false when the name already exists, so a clash tries another
    // name.
    if (fs::create_directory(path)) break;
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(path, ec);
}

ScopedEnv::ScopedEnv(std::string n, const std::string& value) : name(std::move(n)) {
  if (const char* v = std::getenv(name.c_str())) {
    had_old = true;
    old = v;
  }
  setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_old)
    setenv(name.c_str(), old.c_str(), 1);
  else
    unsetenv(name.c_str());
}

std::string path_with_first(const fs::path& folder) {
  const char* path = std::getenv("PATH");
  // With PATH unset, "/usr/bin:/bin" follows the folder.
  return folder.string() + ":" + (path ? path : "/usr/bin:/bin");
}

bool running_as_root() { return geteuid() == 0; }

pid_t ended_process_id() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  // Reaping the child before returning means no live process holds that id until the system reuses
  // it.
  waitpid(pid, nullptr, 0);
  return pid;
}

}  // namespace lf::test
