// The X server the scripts start for the window tests: clients that come and go, as tests that
// poll it do, never find it refusing them.
#include "private_display.h"

#include <gtest/gtest.h>

#include <string>

// After gtest: Xlib's macros (None, Bool) would clash with its names.
#include <X11/Xlib.h>

namespace lf::test {
namespace {

TEST(ScriptsXServer, TakesEveryClientWhileClientsComeAndGo) {
  std::string display;
  const pid_t server = start_scripts_x_server(display);
  int refused = 0;
  for (int i = 0; i < 300; ++i) {
    // Each the only client: when it leaves, a server that resets refuses the next meanwhile.
    Display* client = XOpenDisplay(display.c_str());
    if (!client) {
      ++refused;
      continue;
    }
    XSync(client, False);
    XCloseDisplay(client);
  }
  end_x_server(server);
  EXPECT_EQ(refused, 0) << "of 300 clients";
}

}  // namespace
}  // namespace lf::test
