#include "platform/process.h"

#include "platform/failure.h"
#include "platform/thread_start.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <system_error>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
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

// Everything the child needs between clone and exec, prepared by the parent: the child shares
// the parent's memory and must not allocate, lock or touch anything but system calls.
struct ChildPlan {
  std::vector<std::string> candidates;  // the paths execvp would try, in order
  char** argv = nullptr;
  char** envp = nullptr;
  Output output = Output::capture;
  int out_write = -1;
  int err_write = -1;
  const char* working_dir = nullptr;
  pid_t parent = -1;
  int error = 0;  // set by the child when it could not exec
};

[[noreturn]] void child_fails(ChildPlan& plan, int error) {
  plan.error = error;
  ::_exit(127);
}

// Puts `from` at `to`, open across the exec either way.
bool move_descriptor(int from, int to) {
  if (from == to) return ::fcntl(to, F_SETFD, 0) == 0;
  return ::dup2(from, to) == to;
}

// Runs in the child, on its own small stack, sharing the parent's memory until exec.
int child_main(void* arg) {
  ChildPlan& plan = *static_cast<ChildPlan*>(arg);
  // Handlers of the program must not run here; the ignored SIGPIPE is the program's own choice.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction action {};
    if (sig == SIGKILL || sig == SIGSTOP || ::sigaction(sig, nullptr, &action) != 0) continue;
    if (action.sa_handler == SIG_DFL) continue;
    if (action.sa_handler == SIG_IGN && sig != SIGPIPE) continue;
    struct sigaction reset {};
    reset.sa_handler = SIG_DFL;
    ::sigaction(sig, &reset, nullptr);
  }
  // Its own process group, so a time-out or kill reaches its helpers too; killed when the
  // starting thread (which lives as long as the program) ends, whatever ends the program.
  if (::setpgid(0, 0) != 0) child_fails(plan, errno);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fails(plan, errno);
  if (::getppid() != plan.parent) ::_exit(127);  // the program ended before the line above

  int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_in < 0 || !move_descriptor(null_in, STDIN_FILENO)) child_fails(plan, errno);
  if (plan.output == Output::capture) {
    if (!move_descriptor(plan.out_write, STDOUT_FILENO) ||
        !move_descriptor(plan.err_write, STDERR_FILENO))
      child_fails(plan, errno);
  } else if (plan.output == Output::discard) {
    int null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_out < 0 || !move_descriptor(null_out, STDOUT_FILENO) ||
        !move_descriptor(null_out, STDERR_FILENO))
      child_fails(plan, errno);
  }
  if (plan.working_dir && ::chdir(plan.working_dir) != 0) child_fails(plan, errno);

  sigset_t empty;
  sigemptyset(&empty);
  ::sigprocmask(SIG_SETMASK, &empty, nullptr);
  // The search execvp makes: a missing or unusable entry goes on to the next; any other error
  // ends the search; permission denied is reported when nothing better was found.
  int error = ENOENT;
  bool denied = false;
  for (const std::string& path : plan.candidates) {
    ::execve(path.c_str(), plan.argv, plan.envp);
    error = errno;
    if (error == EACCES) {
      denied = true;
      continue;
    }
    if (error == ENOENT || error == ENOTDIR || error == ESTALE || error == ENODEV ||
        error == ETIMEDOUT)
      continue;
    break;
  }
  child_fails(plan, denied && (error == ENOENT || error == ENOTDIR) ? EACCES : error);
}

std::vector<std::string> exec_candidates(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program};
  const char* path_env = std::getenv("PATH");
  std::string_view path = path_env ? path_env : "/bin:/usr/bin";
  std::vector<std::string> out;
  for (;;) {
    size_t colon = path.find(':');
    std::string_view folder = path.substr(0, colon);
    out.push_back((folder.empty() ? std::string(".") : std::string(folder)) + "/" + program);
    if (colon == std::string_view::npos) break;
    path.remove_prefix(colon + 1);
  }
  return out;
}

// The program's environment with `extra` ("NAME=value") added or replacing the same names.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const auto& x : extra) replaced = replaced || name_of(x) == name_of(entry);
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Clones a child that shares our memory and stops us until it has exec'd (what posix_spawn does),
// with the parent-death signal set in between, which posix_spawn cannot do.
pid_t clone_child(ChildPlan& plan) {
  constexpr size_t kStackSize = 256 * 1024;
  static void* stack = [] {
    void* s = ::mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    return s == MAP_FAILED ? nullptr : s;
  }();
  if (!stack) throw Failure(errno_text(ENOMEM));
  plan.parent = ::getpid();
  plan.error = 0;
  pid_t pid = ::clone(child_main, static_cast<char*>(stack) + kStackSize,
                      CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  if (pid < 0) throw Failure(errno_text(errno));
  if (plan.error != 0) {
    ::waitpid(pid, nullptr, 0);
    throw Failure(errno_text(plan.error));
  }
  return pid;
}

// The one thread that starts every child. A child's parent-death signal fires when the thread
// that started it ends, so children are never started from worker threads that may come and
// go. The thread keeps every signal blocked, so no handler can run in a child before its exec.
class Starter {
 public:
  static Starter& instance() {
    static Starter* starter = new Starter();  // never destroyed: it lives as long as the program
    return *starter;
  }

  pid_t start(ChildPlan& plan) {
    std::packaged_task<pid_t()> job([&plan] { return clone_child(plan); });
    std::future<pid_t> started = job.get_future();
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return started.get();
  }

 private:
  // Throws Failure when the system refuses the thread; the next start tries again.
  Starter() { start_thread([this] { run(); }).detach(); }

  void run() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) {
      std::packaged_task<pid_t()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<pid_t()>> jobs_;
};

// Starts the child. Every pipe end carries O_CLOEXEC, so a child started concurrently never
// inherits another child's pipe.
Spawned spawn_child(const std::string& program, const std::vector<std::string>& args, Output output,
                    const std::optional<std::filesystem::path>& working_dir,
                    const std::vector<std::string>& environment) {
  std::vector<std::string> argv_texts;
  argv_texts.reserve(args.size() + 1);
  argv_texts.push_back(program);
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<char*> argv = pointers_to(argv_texts);
  std::vector<std::string> env_texts = child_environment(environment);
  std::vector<char*> envp = pointers_to(env_texts);
  const std::string dir = working_dir ? working_dir->string() : std::string();

  ChildPlan plan;
  plan.candidates = exec_candidates(program);
  plan.argv = argv.data();
  plan.envp = envp.data();
  plan.output = output;
  plan.working_dir = working_dir ? dir.c_str() : nullptr;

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
    plan.out_write = out_pipe[1];
    plan.err_write = err_pipe[1];
  }
  auto close_read_ends = [&] {
    if (output == Output::capture) {
      ::close(out_pipe[0]);
      ::close(err_pipe[0]);
    }
  };

  Spawned s;
  try {
    s.pid = Starter::instance().start(plan);
  } catch (...) {
    if (output == Output::capture) {
      ::close(out_pipe[1]);
      ::close(err_pipe[1]);
    }
    close_read_ends();
    throw;
  }
  if (output == Output::capture) {
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
  }
  s.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, s.pid, 0));
  if (s.pidfd < 0) {
    int e = errno;
    ::kill(s.pid, SIGKILL);
    ::waitpid(s.pid, nullptr, 0);
    close_read_ends();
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

// supervise, ended by the time limit when there is one.
Task<void> supervise_within(Descriptor& pidfd, Descriptor* out, Descriptor* err, Capture& capture,
                            std::optional<std::chrono::milliseconds> time_limit) {
  if (!time_limit) {
    co_await supervise(pidfd, out, err, capture);
    co_return;
  }
  auto first = co_await (supervise(pidfd, out, err, capture) || time_limit_reached(*time_limit));
  if (first.index() == 1) {
    capture.outcome.timed_out = true;
    kill_group(capture.pid);
    co_await wait_exited(pidfd);
  }
}

// spawn_child for a coroutine caller: the error text goes to `error` instead of an exception.
Spawned try_spawn(const std::string& program, const std::vector<std::string>& args,
                  const ProcessOptions& options, std::string& error) {
  try {
    return spawn_child(program, args, options.output, options.working_dir, options.environment);
  } catch (const Failure& f) {
    error = f.text();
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
  // The branches of `||` and `&&` run on the executor they are awaited on, and cancelling one
  // while another runs on a second thread is not safe: the child is watched on a strand of its
  // own, whichever executor the caller runs on.
  auto watching = supervise_within(pidfd, out_p, err_p, capture, options.time_limit);
  co_await asio::co_spawn(asio::make_strand(ex), std::move(watching), asio::use_awaitable);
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
                                 Output output, const std::vector<std::string>& environment) {
  if (output == Output::capture) output = Output::discard;
  Spawned s = spawn_child(program, args, output, std::nullopt, environment);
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
