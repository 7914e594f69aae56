// Start-up: from the process's entry to the running event loop.
#pragma once

namespace lf {

// Gives the exit status. The arguments are not read.
int process_entry(int argc, char** argv);
// Calls run_app; returns only when run_app does.
int app_main();
// Builds and runs the application. The process ends inside the event loop when the window
// closes (status 0); it returns only a start failure's status (101).
int run_app();

}  // namespace lf
