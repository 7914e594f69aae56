/*
 * Exercises run_process, ChildProcess and find_on_path against real children, mostly sh -c
 * scripts. Tests drive each coroutine to completion with test::run_task, or spawn many of them on
 * a multi-threaded Runtime. The checks cover captured output, exit codes and signals, argument
 * passing, start failures, time limits that also reach grandchildren, and environment overrides.
 * Stress cases count matching outcomes in an atomic and wait on futures with generous timeouts, so
 * a hang fails the test instead of blocking it.
 */
#include "platform/process.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace lf {
namespace {

using test::run_task;

// Lets a test describe its child as shell text run under sh -c.
Task<ProcessOutcome> sh(std::string script, ProcessOptions options = {}) {
  std::vector<std::string> args{"-c", std::move(script)};
  co_return co_await run_process("sh", std::move(args), options);
}

TEST(RunProcess, CollectsBothStreamsAndTheExitCode) {
  ProcessOutcome r = run_task(sh("printf out; printf err >&2; exit 3"));
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.out, "out");
  EXPECT_EQ(r.err, "err");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_FALSE(r.succeeded());
  EXPECT_EQ(r.status_text(), "exit code: 3");
}

TEST(RunProcess, ArgumentsArriveWhole) {
  // "sh" becomes $0, so $@ is the four arguments after it. The empty one shows as "||" and "-x"
  // reaches printf as data, not as an option.
  std::vector<std::string> args{"-c", "printf '%s|' \"$@\"", "sh", "a b", "line\nfeed", "", "-x"};
  ProcessOutcome r = run_task(run_process("sh", args));
  EXPECT_EQ(r.out, "a b|line\nfeed||-x|");
}

TEST(RunProcess, MissingProgramIsNotStarted) {
  ProcessOutcome r = run_task(run_process("lumaframe-no-such-program", {}));
  EXPECT_FALSE(r.started);
  // start_error carries the system's message text for the failed start, not a number.
  EXPECT_EQ(r.start_error, "No such file or directory");
  EXPECT_FALSE(r.succeeded());
}

TEST(RunProcess, ChildEndedBySignal) {
  // $$ is the shell's own pid, so the shell kills itself with signal 9 and the outcome reports a
  // signal instead of an exit code.
  ProcessOutcome r = run_task(sh("kill -9 $$"));
  EXPECT_EQ(r.signal, 9);
  EXPECT_EQ(r.status_text(), "signal: 9");
}

TEST(RunProcess, TimeLimitKillsTheChildAndItsGroup) {
  test::ScratchDir dir;
  auto marker = dir.path / "survivor";
  ProcessOptions options;
  options.time_limit = std::chrono::milliseconds(300);
  // The grandchild would write the marker after 2 s if it survived the kill.
  ProcessOutcome r =
      run_task(sh("(sleep 2; touch '" + marker.string() + "') & sleep 30", options));
  EXPECT_TRUE(r.timed_out);
  EXPECT_FALSE(r.succeeded());
  // The wait runs past the grandchild's 2 s sleep, so a grandchild that survived the kill would
  // have created the marker by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RunProcess, GrandchildHoldingThePipeDoesNotHoldTheCaller) {
  // The child exits at once, but its background job keeps stdout open for 30 s.
  auto start = std::chrono::steady_clock::now();
  // The child's exit must end the wait even though the background sleep still holds the pipe open.
  // The 20 s bound is far below its 30 s.
  ProcessOutcome r = run_task(sh("sleep 30 & echo hi"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "hi\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(RunProcess, InheritAndDiscardStillReportTheExit) {
  ProcessOptions discard;
  discard.output = Output::discard;
  EXPECT_EQ(run_task(sh("echo hidden; exit 4", discard)).exit_code, 4);
  ProcessOptions inherit;
  inherit.output = Output::inherit;
  EXPECT_TRUE(run_task(sh("exit 0", inherit)).succeeded());
}

// Hundreds of launches from every worker thread of a busy pool must neither hang nor mix up
// the pipes of concurrent children.
Task<void> launch_and_check(int i, std::atomic<int>& good) {
  std::vector<std::string> args{"-c", "echo " + std::to_string(i)};
  ProcessOutcome r = co_await run_process("sh", std::move(args));
  // A count only rises when the output matches this launch's own number, so pipes swapped between
  // concurrent children show up as a shortfall.
  if (r.succeeded() && r.out == std::to_string(i) + "\n") ++good;
}

// Reposts itself until stop is set, keeping workers occupied so launches compete with busy
// threads.
Task<void> keep_busy(std::atomic<bool>& stop) {
  while (!stop) co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
}

TEST(RunProcess, StressFromAMultiThreadedPool) {
  Runtime runtime(8);
  std::atomic<int> good{0};
  std::atomic<bool> stop{false};
  for (int i = 0; i < 4; ++i)
    asio::co_spawn(runtime.task_executor(), keep_busy(stop), asio::detached);
  constexpr int kLaunches = 500;
  std::vector<std::future<void>> done;
  for (int i = 0; i < kLaunches; ++i)
    done.push_back(
        asio::co_spawn(runtime.task_executor(), launch_and_check(i, good), asio::use_future));
  // A launch not done within 120 s fails the test instead of blocking it forever.
  for (auto& f : done) ASSERT_EQ(f.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  stop = true;
  EXPECT_EQ(good.load(), kLaunches);
}

// Children awaited with a time limit, one after another, by many tasks on the run-time's plain
// executor (no strand of their own): each ends in one of three ways, and none may crash the
// program or take another's outcome.
struct TimedChild {
  std::vector<std::string> command;
  std::chrono::milliseconds limit;
  bool started;
  bool timed_out;
  int exit_code;
  std::string out;
};

Task<void> run_one_after_another(const std::vector<TimedChild>& children, int first, int count,
                                 std::atomic<int>& good) {
  for (int i = 0; i < count; ++i) {
    // The modulo rotates the starting child per task. With three children, task 4 starts at index
    // 1, so tasks hit different kinds of child at the same moment.
    const TimedChild& c = children[(first + i) % children.size()];
    std::vector<std::string> args(c.command.begin() + 1, c.command.end());
    ProcessOptions options;
    options.time_limit = c.limit;
    ProcessOutcome r = co_await run_process(c.command.front(), std::move(args), options);
    // The exit code is checked only for children not expected to time out; a killed child has no
    // meaningful code.
    if (r.started == c.started && r.timed_out == c.timed_out &&
        (c.timed_out || r.exit_code == c.exit_code) && r.out == c.out)
      ++good;
  }
}

TEST(RunProcess, TimeLimitedChildrenOnAPlainMultiThreadedExecutor) {
  test::ScratchDir dir;
  const auto not_a_program = dir.path / "not-a-program";
  // The file exists but is no program, so starting it fails and the outcome reports started as
  // false.
  std::ofstream(not_a_program) << "not a program";
  const std::chrono::milliseconds hour = std::chrono::hours(1);
  // The three endings: a normal exit 3 with output, a failed start, and a 1 ms limit on a 30 s
  // sleep. exec makes sleep itself the child the limit kills.
  const std::vector<TimedChild> children{
      {{"sh", "-c", "printf out; exit 3"}, hour, true, false, 3, "out"},
      {{not_a_program.string()}, hour, false, false, -1, ""},
      {{"sh", "-c", "exec sleep 30"}, std::chrono::milliseconds(1), true, true, -1, ""},
  };
  std::atomic<int> good{0};
  std::atomic<bool> stop{false};
  // More workers than tasks: the branches of one task's waits each find a thread of their own.
  Runtime runtime(16);  // ends before what its tasks use
  // executor() rather than task_executor(), so the tasks run with no strand of their own.
  for (int i = 0; i < 4; ++i) asio::co_spawn(runtime.executor(), keep_busy(stop), asio::detached);
  constexpr int kTasks = 8;
  constexpr int kEach = 240;
  std::vector<std::future<void>> done;
  for (int t = 0; t < kTasks; ++t)
    done.push_back(asio::co_spawn(runtime.executor(),
                                  run_one_after_another(children, t, kEach, good),
                                  asio::use_future));
  for (auto& f : done) ASSERT_EQ(f.wait_for(std::chrono::minutes(5)), std::future_status::ready);
  stop = true;
  // Here that is 8 × 240 = 1920 outcomes, each matching its expected one.
  EXPECT_EQ(good.load(), kTasks * kEach);
}

TEST(ChildProcess, KillThenWait) {
  std::vector<std::string> args{"30"};
  ChildProcess child = ChildProcess::start("sleep", args);
  EXPECT_GT(child.pid(), 0);
  child.kill();
  ProcessOutcome r = run_task(child.wait());
  // The kill shows up in the awaited outcome as signal 9.
  EXPECT_EQ(r.signal, 9);
}

TEST(ChildProcess, StartFailureThrows) {
  EXPECT_THROW(ChildProcess::start("lumaframe-no-such-program", {}), std::exception);
}

TEST(RunProcess, ExtraEnvironmentReachesTheChild) {
  test::ScopedEnv kept("LF_KEPT", "kept");
  test::ScopedEnv replaced("LF_REPLACED", "old");
  ProcessOptions options;
  // Entries are NAME=value, split at the first '=' only, so LF_ADDED's value keeps "a=b".
  // Overriding LF_REPLACED must replace the inherited entry rather than add a second one.
  options.environment = {"LF_REPLACED=new", "LF_ADDED=a=b"};
  ProcessOutcome r = run_task(sh("printf '%s|%s|%s' \"$LF_KEPT\" \"$LF_REPLACED\" \"$LF_ADDED\"; "
                                 "env | grep -c '^LF_REPLACED='",
                                 options));
  // printf writes no newline, so grep's count of 1 follows "a=b" directly. It shows a single
  // LF_REPLACED entry.
  EXPECT_EQ(r.out, "kept|new|a=b1\n");
}

// A child must not die with the worker thread that happened to start it: only the end of the
// program ends it.
TEST(ChildProcess, OutlivesTheThreadThatStartedIt) {
  std::optional<ChildProcess> child;
  // The starting thread is joined at once, so the child must outlive it.
  std::thread([&] { child.emplace(ChildProcess::start("sleep", {"30"})); }).join();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::ifstream stat("/proc/" + std::to_string(child->pid()) + "/stat");
  std::string pid, name, state;
  // The third field of /proc/<pid>/stat is the state letter; "S" means sleeping, so the child is
  // still alive.
  stat >> pid >> name >> state;
  EXPECT_EQ(state, "S") << "the child is no longer running";
  child->kill();
  EXPECT_EQ(run_task(child->wait()).signal, 9);
}

TEST(FindOnPath, FindsExecutableFilesOnly) {
  test::ScratchDir dir;
  auto exe = dir.path / "lf-tool";
  std::ofstream(exe) << "#!/bin/sh\n";
  auto plain = dir.path / "lf-plain";
  std::ofstream(plain) << "data";
  std::filesystem::create_directory(dir.path / "lf-folder");
  ::chmod(exe.c_str(), 0755);
  // The missing directory comes first, so lookup must skip it and go on searching.
  test::ScopedEnv path("PATH", "/nonexistent:" + dir.path.string());
  EXPECT_EQ(find_on_path("lf-tool"), exe);
  EXPECT_FALSE(find_on_path("lf-plain"));
  EXPECT_FALSE(find_on_path("lf-folder"));
  EXPECT_FALSE(find_on_path("missing"));
  // A full path is not looked up as a name, even when it points to the executable file.
  EXPECT_FALSE(find_on_path(exe.string()));  // a path is not a name
}

}  // namespace
}  // namespace lf
