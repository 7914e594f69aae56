/*
 * Runs a command with exactly the given environment, standard input from /dev/null, and standard
 * output and error written to two files in a folder. ShellProgram records the process id and those
 * file paths. Its waits check every 50 ms until a time limit. exit_status caches the reaped
 * status, so waitpid succeeds only once per program, and the destructor kills and reaps a program
 * that was never seen to end.
 */
#include "shell_program.h"

#include "support/test_env.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

namespace lf::test {
std::string read_text(const std::filesystem::path& path) {
  // If the file cannot be opened, the stream fails and the iterator pair is empty, so the result
  // is "".
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ShellProgram::~ShellProgram() {
  // A set exit_status means the process was already reaped, so its pid may belong to another
  // process by now and must not be killed.
  if (pid > 0 && !exit_status) {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
  }
}

std::string ShellProgram::err_text() const { return read_text(err_file); }
std::string ShellProgram::out_text() const { return read_text(out_file); }

bool ShellProgram::wait_for_err(const std::string& text, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (err_text().find(text) != std::string::npos) return true;
    // A zero limit makes wait_exit check once without blocking. The text is checked again because
    // the program may have written it between the first read and its exit.
    if (wait_exit(std::chrono::seconds(0))) return err_text().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool ShellProgram::wait_exit(std::chrono::seconds limit) {
  if (exit_status) return true;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    // Any result other than pid, including -1 for an error, keeps the loop running until the limit
    // passes.
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      // For example, exit(101) gives 101, and death by SIGKILL (9) gives 137.
      exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void start_shell(ShellProgram& program, const std::map<std::string, std::string>& env,
                 const std::filesystem::path& folder) {
  start_command(program, {LUMAFRAME_PROGRAM}, env, folder);
}

void start_command(ShellProgram& program, std::vector<std::string> argv,
                   const std::map<std::string, std::string>& env,
                   const std::filesystem::path& folder) {
  // Both files are truncated at each start, so a second start in the same folder overwrites the
  // first run's output.
  program.out_file = folder / "lumaframe.out";
  program.err_file = folder / "lumaframe.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, program.out_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, program.err_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // envp and args point into entries and argv, so those vectors must stay unchanged until
  // posix_spawn returns; argv is taken by value so its strings can be modified.
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // posix_spawn does not search PATH, so argv[0] must be a path; an empty argv throws out_of_range
  // from at().
  const int rc = posix_spawn(&program.pid, argv.at(0).c_str(), &actions, nullptr, args.data(),
                             envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv.at(0));
}

}  // namespace lf::test
