// The async run-time: a multi-threaded Asio io_context for command tasks, a pool for blocking
// work, and the few awaitable helpers every command uses.
#pragma once

#include "platform/context_hold.h"

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace lf {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

template <class T = void>
using Task = asio::awaitable<T>;

// One worker per core, at least two.
unsigned default_worker_threads();

// Worker threads running one io_context; tasks are spawned onto `executor()`.
class Runtime {
 public:
  // Starts every worker, or none: throws Failure ("could not start a thread: ...") when the
  // system refuses one, after ending those already started.
  explicit Runtime(unsigned worker_threads = default_worker_threads());
  // Stops, then waits for the blocking jobs that still hold the run-time (their answers posted,
  // what they keep of their callers not yet let go) before the run-time goes.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::any_io_executor executor() { return io_.get_executor(); }
  // A strand on the workers. Spawn every task on a strand of its own: the `||` and `&&`
  // operators run their branches on the task's executor, and their cancellation is not safe
  // when two branches of one task run on two threads at once.
  asio::any_io_executor task_executor() { return asio::make_strand(io_); }
  asio::io_context& io() { return io_; }
  // Stops accepting work and joins the worker threads; running tasks are abandoned.
  void stop();

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::thread> threads_;
};

// The pool on which blocking calls (file reads, HTTP transfers) run, away from the workers. It
// starts a thread when work arrives and every thread it has is busy, up to its bound; a thread
// the system refuses is done without while the pool has another.
class BlockingPool {
 public:
  explicit BlockingPool(unsigned most_threads);
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Runs `job(nullptr)` on a pool thread. When the pool has no thread and the system refuses
  // one, calls `job` at once with that failure instead, so whoever waits on it hears.
  template <class Job>
  void post(Job job) {
    if (std::exception_ptr refused = make_room()) {
      job(refused);
      return;
    }
    asio::post(io_, [this, job = std::move(job)]() mutable {
      job(std::exception_ptr());
      finished();
    });
  }

 private:
  // Counts one more job in, starting a thread for it when none is free; the failure when the
  // pool has no thread at all and none can be started.
  std::exception_ptr make_room();
  void finished();

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::mutex mutex_;
  const unsigned most_threads_;
  unsigned threads_ = 0;
  unsigned jobs_ = 0;  // posted and not yet finished
};

BlockingPool& blocking_pool();

namespace blocking_detail {

// One call of run_blocking on the pool. The hold on the caller's context is let go last, after
// the caller's handler and the work (with whatever of the caller either keeps): the caller's
// task may be over and its context on its way out while the job still ends.
template <class F, class Handler>
struct Job {
  ContextHold hold;  // first, so destroyed last
  F work;
  Handler handler;

  void operator()(std::exception_ptr error) {
    using R = std::invoke_result_t<F>;
    auto home = asio::get_associated_executor(handler);
    if constexpr (std::is_void_v<R>) {
      if (!error) {
        try {
          work();
        } catch (...) {
          error = std::current_exception();
        }
      }
      asio::post(home, [handler = std::move(handler), error]() mutable {
        std::move(handler)(error);
      });
    } else {
      std::optional<R> result;
      if (!error) {
        try {
          result.emplace(work());
        } catch (...) {
          error = std::current_exception();
        }
      }
      asio::post(home, [handler = std::move(handler), error,
                        result = std::move(result)]() mutable {
        std::move(handler)(error, result ? std::move(*result) : R{});
      });
    }
  }
};

// The completion signature of a job with result R.
template <class R>
struct Answer {
  using type = void(std::exception_ptr, R);
};
template <>
struct Answer<void> {
  using type = void(std::exception_ptr);
};

}  // namespace blocking_detail

// Runs `work` on the blocking pool and resumes the caller on its own executor with the result.
// An exception thrown by `work`, or the pool's failure to start a thread for it, is rethrown in
// the caller. The caller's context does not end before the job has let go of all it holds of
// the caller. Pass a named closure: g++ 12 destroys a capturing lambda written inside a
// co_await expression twice. (Built on async_initiate rather than a capturing coroutine lambda,
// which g++ 12 miscompiles.)
template <class F>
auto run_blocking(F work) -> Task<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  return asio::async_initiate<const asio::use_awaitable_t<>,
                              typename blocking_detail::Answer<R>::type>(
      [work = std::move(work)](auto handler) mutable {
        ContextHold hold(
            asio::query(asio::get_associated_executor(handler), asio::execution::context));
        blocking_pool().post(blocking_detail::Job<F, decltype(handler)>{
            std::move(hold), std::move(work), std::move(handler)});
      },
      asio::use_awaitable);
}

// Suspends the calling task for `duration`.
Task<void> sleep_for(std::chrono::steady_clock::duration duration);

}  // namespace lf
