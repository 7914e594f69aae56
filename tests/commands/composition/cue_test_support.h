// Running composition's coroutines to their end from a test.
#pragma once

#include "platform/runtime.h"

#include <future>

namespace lf::test {

template <class T>
T run_task(Task<T> task) {
  asio::io_context io;
  auto future = asio::co_spawn(io, std::move(task), asio::use_future);
  io.run();
  return future.get();
}

}  // namespace lf::test
