// An X server of the test's own (Xvfb), for tests that move the pointer and press keys: on the
// display the other window tests share, their windows could lie under a click or take the focus.
#pragma once

#include <sys/types.h>

#include <string>

namespace lf::test {

// Starts Xvfb on a free display and points DISPLAY at it, unless GTK already has a display open
// in this process (the whole suite run in one process), which then stays in use. The server lives
// until the process ends: GTK keeps its display open for good.
void use_private_display();
// Starts the X server the scripts start (scripts/xvfb.sh) on a free display, named in `display`
// (":N") once it takes connections; answers its process id.
pid_t start_scripts_x_server(std::string& display);
// Ends a server start_scripts_x_server started and waits for it.
void end_x_server(pid_t pid);

}  // namespace lf::test
