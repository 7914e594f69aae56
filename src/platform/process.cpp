#include "platform/process.h"

#include "platform/failure.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lf {

namespace {

using Descriptor = asio::posix::stream_descriptor;

// How long captured pipes may stay open after the child itself has exited (a grandchild that
// inherited them must not hold the caller up).
constexpr auto kDrainGrace = std::chrono::seconds(2);

std::string errno_text(int e) { return std::generic_category().message(e); }

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
  posix_spawnattr_t attr;
  SpawnAttributes() { posix_spawnattr_init(&attr); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
};

struct Spawned {
  pid_t pid = -1;
  int pidfd = -1;
  int out_read = -1;  // only when captured
  int err_read = -1;
};

void close_if_open(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Starts the child. posix_spawn (vfork-style clone in glibc) runs no fork handlers and is safe
// while other threads launch children; every pipe end carries O_CLOEXEC, so a child started
// concurrently never inherits another child's pipe.
Spawned spawn_child(const std::string& program, const std::vector<std::string>& args, Output output,
                    const std::optional<std::filesystem::path>& working_dir) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  FileActions fa;
  posix_spawn_file_actions_addopen(&fa.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (output == Output::capture) {
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw Failure(errno_text(errno));
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
      int e = errno;
      ::close(out_pipe[0]);
      ::close(out_pipe[1]);
      throw Failure(errno_text(e));
    }
    posix_spawn_file_actions_adddup2(&fa.actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa.actions, err_pipe[1], STDERR_FILENO);
  } else if (output == Output::discard) {
    posix_spawn_file_actions_addopen(&fa.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (working_dir) posix_spawn_file_actions_addchdir_np(&fa.actions, working_dir->c_str());

  SpawnAttributes sa;
  sigset_t empty_mask, default_signals;
  sigemptyset(&empty_mask);
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);  // the program ignores SIGPIPE; its children must not
  posix_spawnattr_setsigmask(&sa.attr, &empty_mask);
  posix_spawnattr_setsigdefault(&sa.attr, &default_signals);
  // Each child leads its own process group so a time-out or kill reaches its helpers too.
  posix_spawnattr_setpgroup(&sa.attr, 0);
  posix_spawnattr_setflags(&sa.attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  Spawned s;
  int rc = ::posix_spawnp(&s.pid, program.c_str(), &fa.actions, &sa.attr, argv.data(), environ);
  if (output == Output::capture) {
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
  }
  if (rc != 0) {
    if (output == Output::capture) {
      ::close(out_pipe[0]);
      ::close(err_pipe[0]);
    }
    throw Failure(errno_text(rc));
  }
  s.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, s.pid, 0));
  if (s.pidfd < 0) {
    int e = errno;
    ::kill(s.pid, SIGKILL);
    ::waitpid(s.pid, nullptr, 0);
    if (output == Output::capture) {
      ::close(out_pipe[0]);
      ::close(err_pipe[0]);
    }
    throw Failure(errno_text(e));
  }
  ::fcntl(s.pidfd, F_SETFD, FD_CLOEXEC);
  if (output == Output::capture) {
    s.out_read = out_pipe[0];
    s.err_read = err_pipe[0];
  }
  return s;
}

void kill_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

// Reaps an exited child and records how it ended.
void reap(pid_t pid, ProcessOutcome& outcome) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return;
  if (WIFEXITED(status)) {
    outcome.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
}

// True once the enclosing `||` has cancelled this branch; a cancelled branch must not start
// another wait, or the race would not finish until the child does.
Task<bool> cancelled() {
  auto state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

// Where captured output goes, and how much of it may be kept.
struct Capture {
  pid_t pid = -1;
  std::size_t limit = 0;  // 0: no limit
  ProcessOutcome& outcome;
};

// Output past the limit, or more than memory holds, ends the child: a child that keeps writing
// must neither fill the memory nor block on a pipe that nobody reads any more.
Task<void> read_all(Descriptor& pipe, std::string& sink, Capture& capture) {
  char buffer[16384];
  for (;;) {
    boost::system::error_code ec;
    size_t n = co_await pipe.async_read_some(asio::buffer(buffer),
                                             asio::redirect_error(asio::use_awaitable, ec));
    bool over = capture.limit != 0 && n > capture.limit - std::min(capture.limit, sink.size());
    if (!over) {
      try {
        sink.append(buffer, n);
      } catch (const std::bad_alloc&) {
        over = true;
      }
    }
    if (over) {
      capture.outcome.output_over_limit = true;
      kill_group(capture.pid);
      co_return;
    }
    if (ec) co_return;
    bool stop = co_await cancelled();
    if (stop) co_return;
  }
}

// Completes when the child has exited (the pidfd becomes readable); does not reap.
Task<void> wait_exited(Descriptor& pidfd) {
  boost::system::error_code ec;
  co_await pidfd.async_wait(Descriptor::wait_read, asio::redirect_error(asio::use_awaitable, ec));
}

Task<void> exited_then_grace(Descriptor& pidfd) {
  co_await wait_exited(pidfd);
  bool stop = co_await cancelled();
  if (stop) co_return;
  boost::system::error_code ec;
  asio::steady_timer grace(co_await asio::this_coro::executor, kDrainGrace);
  co_await grace.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// Collects both pipes until they close (or until the grace after exit), then awaits the exit.
Task<void> supervise(Descriptor& pidfd, Descriptor* out, Descriptor* err, Capture& capture) {
  if (out && err) {
    ProcessOutcome& outcome = capture.outcome;
    co_await ((read_all(*out, outcome.out, capture) && read_all(*err, outcome.err, capture)) ||
              exited_then_grace(pidfd));
    bool stop = co_await cancelled();
    if (stop) co_return;
  }
  co_await wait_exited(pidfd);
}

Task<bool> time_limit_reached(std::chrono::milliseconds limit) {
  co_await sleep_for(limit);
  co_return true;
}

// spawn_child for a coroutine caller: the error text goes to `error` instead of an exception.
Spawned try_spawn(const std::string& program, const std::vector<std::string>& args,
                  const ProcessOptions& options, std::string& error) {
  try {
    return spawn_child(program, args, options.output, options.working_dir);
  } catch (const Failure& f) {
    error = f.what();
    return Spawned{};
  }
}

}  // namespace

std::string ProcessOutcome::status_text() const {
  if (signal != 0) return "signal: " + std::to_string(signal);
  return "exit code: " + std::to_string(exit_code);
}

Task<ProcessOutcome> run_process(std::string program, std::vector<std::string> args,
                                 ProcessOptions options) {
  ProcessOutcome outcome;
  Spawned s = try_spawn(program, args, options, outcome.start_error);
  if (s.pid < 0) co_return outcome;
  outcome.started = true;

  auto ex = co_await asio::this_coro::executor;
  Descriptor pidfd(ex, s.pidfd);
  std::optional<Descriptor> out, err;
  if (s.out_read >= 0) out.emplace(ex, s.out_read);
  if (s.err_read >= 0) err.emplace(ex, s.err_read);
  Descriptor* out_p = out ? &*out : nullptr;
  Descriptor* err_p = err ? &*err : nullptr;

  Capture capture{s.pid, options.output_limit, outcome};
  if (options.time_limit) {
    auto first = co_await (supervise(pidfd, out_p, err_p, capture) ||
                           time_limit_reached(*options.time_limit));
    if (first.index() == 1) {
      outcome.timed_out = true;
      kill_group(s.pid);
      co_await wait_exited(pidfd);
    }
  } else {
    co_await supervise(pidfd, out_p, err_p, capture);
  }
  reap(s.pid, outcome);
  co_return outcome;
}

struct ChildProcess::State {
  pid_t pid = -1;
  int pidfd = -1;
  bool reaped = false;
};

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

ChildProcess::~ChildProcess() {
  if (!state_) return;
  if (!state_->reaped) {
    kill_group(state_->pid);
    ::waitpid(state_->pid, nullptr, 0);
  }
  close_if_open(state_->pidfd);
}

ChildProcess ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                                 Output output) {
  if (output == Output::capture) output = Output::discard;
  Spawned s = spawn_child(program, args, output, std::nullopt);
  auto state = std::make_unique<State>();
  state->pid = s.pid;
  state->pidfd = s.pidfd;
  return ChildProcess(std::move(state));
}

pid_t ChildProcess::pid() const { return state_ ? state_->pid : -1; }

void ChildProcess::kill() {
  if (state_ && !state_->reaped) kill_group(state_->pid);
}

Task<ProcessOutcome> ChildProcess::wait() {
  ProcessOutcome outcome;
  outcome.started = true;
  if (!state_ || state_->reaped) co_return outcome;
  auto ex = co_await asio::this_coro::executor;
  Descriptor pidfd(ex, ::dup(state_->pidfd));
  co_await wait_exited(pidfd);
  reap(state_->pid, outcome);
  state_->reaped = true;
  co_return outcome;
}

std::optional<std::filesystem::path> find_on_path(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  const char* path_env = std::getenv("PATH");
  std::string_view path = path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = path.find(':');
    std::string_view folder = path.substr(0, colon);
    std::filesystem::path candidate =
        std::filesystem::path(folder.empty() ? "." : std::string(folder)) / name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) break;
    path.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace lf
