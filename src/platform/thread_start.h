// Starting a thread where the system may refuse one (a user's cap on processes, no memory).
#pragma once

#include <functional>
#include <thread>

namespace lf {

// Runs `body` on a new thread. Throws Failure ("could not start a thread: <the system's
// reason>") when the system refuses one.
std::thread start_thread(std::function<void()> body);

}  // namespace lf
