// Looks at a program's windows through the X server, as a window manager would.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace lf::test {

struct XWindowInfo {
  unsigned long id = 0;
  std::string title;  // _NET_WM_NAME, else WM_NAME
  int x = 0, y = 0;   // relative to the root window
  int width = 0, height = 0;
  bool has_min_size = false;
  int min_width = 0, min_height = 0;
};

struct XScreenSize {
  int width = 0, height = 0;
};

// The mapped top-level windows of process `pid` (by _NET_WM_PID); empty without a display.
std::vector<XWindowInfo> mapped_windows_of(pid_t pid);
XScreenSize screen_size();
// Asks the window to close, as the close button does (WM_DELETE_WINDOW).
void request_close(unsigned long window);

}  // namespace lf::test
