// What every run of the program does at its start and at its end, the window's and the command
// harness's alike.
#pragma once

#include "platform/runtime.h"

#include <memory>

namespace lf {

// Removes what runs that have ended left in our temporary folders, then starts the run-time
// with `worker_threads` workers. Throws Failure ("could not start a thread: ...") when the
// system refuses a worker.
std::unique_ptr<Runtime> start_program(unsigned worker_threads);
// Removes what this run made in the fallback private folder it made, if any, and the folder
// when nothing else is left in it.
void end_program();

}  // namespace lf
