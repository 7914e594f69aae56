// The async run-time: a multi-threaded Asio io_context for command tasks, a pool for blocking
// work, and the few awaitable helpers every command uses.
#pragma once

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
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

// The pool on which blocking calls (file reads, HTTP transfers) run, away from the workers.
asio::thread_pool& blocking_pool();

// Runs `work` on the blocking pool and resumes the caller on its own executor with the result.
// An exception thrown by `work` is rethrown in the caller. Pass a named closure: g++ 12 destroys
// a capturing lambda written inside a co_await expression twice. (Built on async_initiate rather than
// a capturing coroutine lambda, which g++ 12 miscompiles.)
template <class F>
auto run_blocking(F work) -> Task<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  if constexpr (std::is_void_v<R>) {
    return asio::async_initiate<const asio::use_awaitable_t<>, void(std::exception_ptr)>(
        [work = std::move(work)](auto handler) mutable {
          auto home = asio::get_associated_executor(handler);
          asio::post(blocking_pool(), [work = std::move(work), handler = std::move(handler),
                                       home]() mutable {
            std::exception_ptr error;
            try {
              work();
            } catch (...) {
              error = std::current_exception();
            }
            asio::post(home, [handler = std::move(handler), error]() mutable {
              std::move(handler)(error);
            });
          });
        },
        asio::use_awaitable);
  } else {
    return asio::async_initiate<const asio::use_awaitable_t<>, void(std::exception_ptr, R)>(
        [work = std::move(work)](auto handler) mutable {
          auto home = asio::get_associated_executor(handler);
          asio::post(blocking_pool(), [work = std::move(work), handler = std::move(handler),
                                       home]() mutable {
            std::exception_ptr error;
            std::optional<R> result;
            try {
              result.emplace(work());
            } catch (...) {
              error = std::current_exception();
            }
            asio::post(home, [handler = std::move(handler), error,
                              result = std::move(result)]() mutable {
              std::move(handler)(error, result ? std::move(*result) : R{});
            });
          });
        },
        asio::use_awaitable);
  }
}

// Suspends the calling task for `duration`.
Task<void> sleep_for(std::chrono::steady_clock::duration duration);

}  // namespace lf
