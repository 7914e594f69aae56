// Paths and small fixtures shared by the test suites.
#pragma once

#include <filesystem>
#include <string>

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

}  // namespace lf::test
