// The async run-time: a multi-threaded Asio io_context for command tasks, a pool for blocking
// work, and the few awaitable helpers every command uses.
#pragma once

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include <chrono>
#include <functional>
#include <thread>
#include <type_traits>
#include <vector>

namespace lf {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

template <class T = void>
using Task = asio::awaitable<T>;

// Worker threads running one io_context; tasks are spawned onto `executor()`.
class Runtime {
 public:
  explicit Runtime(unsigned worker_threads = std::max(2u, std::thread::hardware_concurrency()));
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::any_io_executor executor() { return io_.get_executor(); }
  asio::io_context& io() { return io_; }
  // Stops accepting work and joins the worker threads; running tasks are abandoned.
  void stop();

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::thread> threads_;
};

// The pool on which blocking calls (file reads, HTTP transfers) run, away from the workers.
asio::thread_pool& blocking_pool();

// Runs `work` on the blocking pool and resumes the caller on its own executor with the result.
// An exception thrown by `work` is rethrown in the caller.
template <class F>
auto run_blocking(F work) -> Task<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  co_return co_await asio::co_spawn(
      blocking_pool(), [w = std::move(work)]() mutable -> Task<R> { co_return w(); },
      asio::use_awaitable);
}

// Suspends the calling task for `duration`.
Task<void> sleep_for(std::chrono::steady_clock::duration duration);

}  // namespace lf
