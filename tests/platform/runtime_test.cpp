// The blocking pool answers a task on the task's own executor, and a job on the pool never
// holds that executor (a strand of a run-time, or a loop of the caller's own) past the end of
// the context it belongs to: the context ends only when no job refers to it any more.
#include "platform/runtime.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lf {
namespace {

using namespace std::chrono_literals;

// Far beyond a healthy run of any case below (a fraction of a second, a few seconds under a
// sanitizer on a loaded machine).
constexpr std::chrono::seconds kNeverReached = std::chrono::minutes(3);

// Runs `body` on a thread of its own. A body still running after `kNeverReached` hangs (a pool
// thread stuck on a lock of a context that has ended, and every job after it waiting): said, and
// the program ends, since a hung thread can be neither joined nor left behind.
void without_hanging(const std::string& what, std::function<void()> body) {
  auto done = std::async(std::launch::async, std::move(body));
  if (done.wait_for(kNeverReached) == std::future_status::timeout) {
    std::fprintf(stderr, "%s: still running after %lld s: a blocking job hangs\n", what.c_str(),
                 static_cast<long long>(kNeverReached.count()));
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
  done.get();
}

// What one round tells of the job that answered it.
struct Round {
  std::atomic<bool> context_ended{false};  // set once the round's context has been destroyed
  std::atomic<bool> let_go{false};         // the job has let go of the caller's executor
  std::atomic<bool> late{false};           // ... only after the context had ended
};

// A copy of the caller's executor inside a job's work, as any work that will post to its caller
// holds one. It is let go a while after the job's answer is on its way, on the pool thread, which
// leaves the caller's context every chance to end first if nothing holds it.
class HeldExecutor {
 public:
  HeldExecutor(asio::any_io_executor executor, std::shared_ptr<Round> round)
      : executor_(std::move(executor)), round_(std::move(round)) {}
  HeldExecutor(HeldExecutor&& other) noexcept
      : executor_(std::exchange(other.executor_, std::nullopt)), round_(other.round_) {}
  HeldExecutor& operator=(HeldExecutor&&) = delete;
  ~HeldExecutor() {
    if (!executor_) return;
    std::this_thread::sleep_for(20ms);
    if (round_->context_ended) {
      round_->late = true;
      // What it refers to is gone: dropping it now would touch freed memory.
      static std::mutex mutex;
      static auto* never_dropped = new std::vector<asio::any_io_executor>;
      std::lock_guard lock(mutex);
      never_dropped->push_back(std::move(*executor_));
    }
    executor_.reset();
    round_->let_go = true;
  }

 private:
  std::optional<asio::any_io_executor> executor_;
  std::shared_ptr<Round> round_;
};

Task<void> await_trivial_job() {
  auto job = [] { return 7; };
  const int got = co_await run_blocking(std::move(job));
  EXPECT_EQ(got, 7);
}

Task<void> await_job_holding_executor(std::shared_ptr<Round> round) {
  HeldExecutor held(co_await asio::this_coro::executor, std::move(round));
  auto job = [held = std::move(held)] {};
  co_await run_blocking(std::move(job));
}

// Where a round's task runs; its context is destroyed before this returns.
using Home = void (*)(Task<void>);

// On a strand of a two-worker run-time, as every command runs.
void on_runtime_strand(Task<void> task) {
  Runtime runtime(2);
  asio::co_spawn(runtime.task_executor(), std::move(task), asio::use_future).get();
}

// On a loop of the calling thread, as the tests' own tasks run.
void on_own_loop(Task<void> task) { test::run_task(std::move(task)); }

struct Case {
  const char* name;
  Home home;
  bool job_holds_executor;
  int rounds;
};

// One round at a time, as the program and the tests run tasks one after another: a context
// whose task has its answer is destroyed at once.
TEST(Runtime, NoBlockingJobOutlivesTheContextItAnswers) {
  const Case cases[] = {
      {"runtime strand, trivial job", on_runtime_strand, false, 2000},
      {"runtime strand, job holding the caller's executor", on_runtime_strand, true, 25},
      {"own loop, trivial job", on_own_loop, false, 2000},
      {"own loop, job holding the caller's executor", on_own_loop, true, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::shared_ptr<Round>> rounds;
    without_hanging(c.name, [&] {
      for (int i = 0; i < c.rounds; ++i) {
        auto round = std::make_shared<Round>();
        rounds.push_back(round);
        if (c.job_holds_executor)
          c.home(await_job_holding_executor(round));
        else
          c.home(await_trivial_job());
        round->context_ended = true;
      }
      // Every job lets go in the end; the pool still answers after them all.
      for (const auto& round : rounds)
        while (c.job_holds_executor && !round->let_go) std::this_thread::sleep_for(1ms);
      c.home(await_trivial_job());
    });
    int late = 0;
    for (const auto& round : rounds) late += round->late ? 1 : 0;
    EXPECT_EQ(late, 0) << "of " << c.rounds
                       << " jobs, these still held the caller's executor after its context ended";
  }
}

}  // namespace
}  // namespace lf
