#include "private_display.h"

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

pid_t server_pid = 0;

void end_server() {
  if (server_pid <= 0) return;
  kill(server_pid, SIGTERM);
  waitpid(server_pid, nullptr, 0);
  server_pid = 0;
}

// Xvfb writes the display number it took, then a newline, to the descriptor it is given.
std::string read_display_number(int fd) {
  std::string number;
  for (;;) {
    // A healthy server answers within a second or two; a minute means it never will.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 60'000) <= 0) throw std::runtime_error("Xvfb named no display within a minute");
    char c;
    if (read(fd, &c, 1) != 1) throw std::runtime_error("Xvfb ended before naming its display");
    if (c == '\n') return number;
    number += c;
  }
}

}  // namespace

void use_private_display() {
  if (server_pid > 0 || gdk_display_get_default()) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  constexpr int SERVER_FD = 3;  // in the server, where -displayfd points
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], SERVER_FD);
  const char* argv[] = {"Xvfb",        "-displayfd", "3", "-screen", "0", "1920x1080x24",
                        "-nolisten",   "tcp",        "-noreset", nullptr};
  const int rc = posix_spawnp(&server_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv),
                              environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    server_pid = 0;
    throw std::runtime_error("cannot start Xvfb");
  }
  std::atexit(end_server);
  std::string number;
  try {
    number = read_display_number(fds[0]);
  } catch (...) {
    close(fds[0]);
    end_server();
    throw;
  }
  close(fds[0]);
  setenv("DISPLAY", (":" + number).c_str(), 1);
}

}  // namespace lf::test
