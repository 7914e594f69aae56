/*
 * Starts Xvfb through the scripts' bash wrapper, learns which display it took from a pipe, and
 * hands back the server's process id. use_private_display keeps that id in a file-level variable,
 * sets DISPLAY for anything opened later in this process, and registers end_server so the server
 * is stopped when the process exits. It has to run before GTK opens a display; once one is open,
 * it does nothing.
 */
#include "private_display.h"

#include "support/test_env.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace lf::test {
namespace {

// Zero means no server started by use_private_display; end_server resets it to zero after stopping
// the server.
pid_t server_pid = 0;

void end_server() {
  end_x_server(server_pid);
  server_pid = 0;
}

// Xvfb writes the display number it took, then a newline, to the descriptor it is given.
std::string read_display_number(int fd) {
  std::string number;
  for (;;) {
    // A healthy server answers within a second or two; a minute means it never will.
    pollfd p{fd, POLLIN, 0};
    // The minute applies to each byte read, not to the whole number; a poll error counts the same
    // as a timeout.
    if (poll(&p, 1, 60'000) <= 0) throw std::runtime_error("Xvfb named no display within a minute");
    char c;
    // A zero-byte read is end of file: the server and its script have closed the write end without
    // naming a display.
    if (read(fd, &c, 1) != 1) throw std::runtime_error("Xvfb ended before naming its display");
    if (c == '\n') return number;
    number += c;
  }
}

}  // namespace

pid_t start_scripts_x_server(std::string& display) {
  int fds[2];
  // O_CLOEXEC keeps the read end out of the server; dup2 clears the flag on the copy at descriptor
  // 3, so only that copy survives exec.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  constexpr int SERVER_FD = 3;  // in the server, where -displayfd points
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], SERVER_FD);
  const std::string script = (source_dir() / "scripts" / "xvfb.sh").string();
  const char* argv[] = {"bash", script.c_str(), "-displayfd", "3", nullptr};
  pid_t pid = 0;
  const int rc =
      posix_spawnp(&pid, "bash", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or a server that dies early never gives end of file and
  // the read waits the full minute.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    throw std::runtime_error("cannot start Xvfb");
  }
  try {
    display = ":" + read_display_number(fds[0]);
  } catch (...) {
    close(fds[0]);
    end_x_server(pid);
    throw;
  }
  close(fds[0]);
  return pid;
}

void end_x_server(pid_t pid) {
  // Guards against a pid of zero or less, which kill would treat as a whole process group.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

void use_private_display() {
  if (server_pid > 0 || gdk_display_get_default()) return;
  std::string display;
  server_pid = start_scripts_x_server(display);
  std::atexit(end_server);
  setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace lf::test
