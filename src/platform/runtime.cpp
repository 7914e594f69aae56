#include "platform/runtime.h"

namespace lf {

Runtime::Runtime(unsigned worker_threads)
    : io_(static_cast<int>(worker_threads)), guard_(asio::make_work_guard(io_)) {
  threads_.reserve(worker_threads);
  for (unsigned i = 0; i < worker_threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
  guard_.reset();
  io_.stop();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

asio::thread_pool& blocking_pool() {
  // Blocking work (file reads, HTTP transfers) is short but may wait on the network; enough
  // threads that a few slow downloads never hold up a file read.
  static asio::thread_pool pool(32);
  return pool;
}

Task<void> sleep_for(std::chrono::steady_clock::duration duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace lf
