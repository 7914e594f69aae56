#include "platform/runtime.h"

#include "platform/thread_start.h"

namespace lf {

unsigned default_worker_threads() { return std::max(2u, std::thread::hardware_concurrency()); }

Runtime::Runtime(unsigned worker_threads)
    : io_(static_cast<int>(worker_threads)), guard_(asio::make_work_guard(io_)) {
  threads_.reserve(worker_threads);
  try {
    for (unsigned i = 0; i < worker_threads; ++i)
      threads_.push_back(start_thread([this] { io_.run(); }));
  } catch (...) {
    stop();  // the workers already running must end before what they run on goes
    throw;
  }
}

Runtime::~Runtime() {
  stop();
  wait_until_unheld(io_);
}

void Runtime::stop() {
  guard_.reset();
  io_.stop();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

BlockingPool::BlockingPool(unsigned most_threads)
    : guard_(asio::make_work_guard(io_)), most_threads_(most_threads) {}

std::exception_ptr BlockingPool::make_room() {
  std::lock_guard lock(mutex_);
  ++jobs_;
  if (jobs_ <= threads_ || threads_ == most_threads_) return nullptr;
  try {
    // Pool threads wait for work until the program ends; nothing joins them.
    start_thread([this] { io_.run(); }).detach();
    ++threads_;
  } catch (...) {
    if (threads_ == 0) {
      --jobs_;
      return std::current_exception();
    }
    // The threads it has take the job in turn.
  }
  return nullptr;
}

void BlockingPool::finished() {
  std::lock_guard lock(mutex_);
  --jobs_;
}

BlockingPool& blocking_pool() {
  // Blocking work (file reads, HTTP transfers) is short but may wait on the network; enough
  // threads that a few slow downloads never hold up a file read. Never destroyed: its threads
  // may still wait on it while the program ends.
  static BlockingPool* pool = new BlockingPool(32);
  return *pool;
}

Task<void> sleep_for(std::chrono::steady_clock::duration duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace lf
