// The program's own window, built in this process by the shell (the same webview, scheme, page
// and bridge the program shows), on a scratch desktop with the stand-ins and fixture sites on
// loopback, and the steps a person takes in it.
#pragma once

#include "commands/narration/narration_test_support.h"
#include "lib/bridge.h"
#include "page_driver.h"
#include "platform/runtime.h"
#include "support/loopback_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lf::test {

// Screenshots and other files for a person to look at.
extern const fs::path ARTIFACTS;

// A text as a page script's string literal.
std::string js(const std::string& text);

// Fixture sites on loopback, remembering every path asked for.
struct Sites {
  LoopbackServer site;
  std::mutex lock;
  std::vector<std::string> paths;
  std::string frame_saw;  // the bridge channels a framed probe page could see

  Sites();
  bool asked_for(const std::string& path);
};

// A scratch desktop for the window: its own home, data and cache folders, no secret service,
// the stand-ins first on PATH.
class ScratchDesktop {
 public:
  ScratchDesktop(const fs::path& home, const std::string& service_url);

 private:
  void set(const std::string& name, const std::string& value);
  std::vector<std::unique_ptr<ScopedEnv>> envs_;
};

class AppWindow : public ::testing::Test {
 protected:
  // Where the script service stand-in listens, and the address the program is given for it.
  virtual std::string service_host() const { return "127.0.0.1"; }
  virtual std::string service_address() const { return service->base_url() + "/"; }
  // Whether the test moves the real pointer or presses keys, and so needs an X server of its own.
  virtual bool sends_real_input() const { return false; }

  void SetUp() override;
  void TearDown() override;

  std::string uri() const;
  void click(const std::string& id);
  void set_value(const std::string& id, const std::string& value);
  std::string visible(const std::string& id) const;
  std::string log_text();
  void shoot(const std::string& name);
  // The middle of a page element, in the view's own coordinates: [x, y].
  nlohmann::json element_middle(const std::string& selector);
  // The root-window position of the middle of a page element.
  ScreenPoint element_point(const std::string& selector);
  // Resizes the window and waits until the page has the new size.
  void resize_to(int width, int height);
  // Closes the window and opens it again on the same desktop, as a person who starts the
  // program again sees it: the page starts anew with its local storage kept.
  void open_again();

  // The first steps of a video, each asserted: the UI language, a sign-in with an e-mail code,
  // a crawl of a fixture site (until its screenshots show) and a script from the service.
  void use_language(const std::string& code);
  void sign_in();
  void crawl(const std::string& site);
  void make_script();

 private:
  // Opens the program's window on the page and waits until the page has started.
  void open_window(WebKitWebContext* context);

 protected:
  ScratchDir scratch;
  std::unique_ptr<StandInServer> service;
  std::unique_ptr<ScratchDesktop> desktop;
  std::unique_ptr<Runtime> runtime;
  Bridge* bridge = nullptr;
  GtkApplication* app = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  Sites sites;
};

}  // namespace lf::test
