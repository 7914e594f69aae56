// Runs the real lumaframe program for a test: its own environment, standard error to a file,
// and waits that are bounded so a broken program fails the test instead of hanging it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lf::test {

struct ShellProgram {
  pid_t pid = -1;
  std::filesystem::path out_file;
  std::filesystem::path err_file;
  std::optional<int> exit_status;  // set once the program has ended (signal n: 128 + n)

  ~ShellProgram();  // kills a program still running
  std::string err_text() const;
  std::string out_text() const;
  // Waits until standard error holds `text`; false when the program ended or `limit` passed.
  bool wait_for_err(const std::string& text, std::chrono::seconds limit);
  // Waits for the program to end; false when `limit` passed first.
  bool wait_exit(std::chrono::seconds limit);
};

// The whole file as text ("" when it cannot be read).
std::string read_text(const std::filesystem::path& path);

// Starts the program with exactly `env` as its environment, output into `folder`.
void start_shell(ShellProgram& program, const std::map<std::string, std::string>& env,
                 const std::filesystem::path& folder);
// The same for another command line (argv[0] a path), e.g. a wrapper that starts the program.
void start_command(ShellProgram& program, std::vector<std::string> argv,
                   const std::map<std::string, std::string>& env,
                   const std::filesystem::path& folder);

}  // namespace lf::test
