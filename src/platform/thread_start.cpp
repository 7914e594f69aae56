/*
 * Starts threads so that a refusal by the system surfaces as Failure, with the system's reason.
 */
#include "platform/thread_start.h"

#include "platform/failure.h"

#include <system_error>

namespace lf {

std::thread start_thread(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error& refused) {
    throw Failure("could not start a thread: " + refused.code().message());
  }
}

}  // namespace lf
