// Events sent from worker threads reach the page of every window once each, in the order each
// thread sent them, while page calls are answered in between.
#include "lib/app_config.h"
#include "lib/bridge.h"
#include "lib/web_context.h"
#include "page_driver.h"
#include "platform/runtime.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

namespace lf {
namespace {

using nlohmann::json;
using test::page_json;
using test::spin_until;
using namespace std::chrono_literals;

// A toplevel and the webview inside it; the test destroys the toplevel at the end.
struct PageWindow {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

PageWindow open_page(Bridge& bridge, WebKitWebContext* context) {
  PageWindow w;
  // Each window gets its own content manager carrying the bridge, while every window shares the
  // one context passed in.
  WebKitUserContentManager* content = make_bridge_content(bridge);
  w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "user-content-manager", content, nullptr));
  attach_bridge_view(bridge, content, w.view);
  // The local reference is released once the view has been created with the content manager.
  g_object_unref(content);
  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(w.window), 400, 300);
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
  gtk_widget_show_all(w.window);
  webkit_web_view_load_uri(w.view, app_config::START_URL);
  return w;
}

TEST(EventDelivery, ReachEveryWindowOnceAndInOrderWhileCallsAreAnswered) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
  test::ScratchDir scratch;
  std::filesystem::create_directories(scratch.path / "cache");
  // Data and cache folders for the web processes go inside the scratch folder, and the session bus
  // address points at a path there.
  test::ScopedEnv data("XDG_DATA_HOME", (scratch.path / "data").string());
  test::ScopedEnv cache("XDG_CACHE_HOME", (scratch.path / "cache").string());
  // The web processes outlive this test's folder; keep their shader cache out of it.
  test::ScopedEnv shaders("MESA_SHADER_CACHE_DISABLE", "true");
  test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (scratch.path / "no-bus").string());
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  Runtime runtime(4);
  Bridge bridge;
  bridge.workers = runtime.executor();
  bridge.service_base = "http://127.0.0.1:9";
  WebKitWebContext* context = make_web_context(bridge.service_base);
  // Two windows on one bridge, so each event sent must reach both pages.
  std::vector<PageWindow> windows = {open_page(bridge, context), open_page(bridge, context)};
  for (auto& w : windows) {
    ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(w.view); }));
    // The page must already hold the injected lumaframe object; then each page records every
    // progress payload into __got, and the trailing 0 keeps the returned value plain JSON.
    ASSERT_EQ(page_json(w.view, "typeof window.lumaframe"), "\"object\"");
    page_json(w.view,
              "(window.__got = [], window.lumaframe.listen('progress', p => __got.push(p)),"
              " window.__answers = [], 0)");
  }
  // The first window also keeps calling the back end while the events pour in.
  page_json(windows[0].view,
            "(function loop(n) { if (n === 0) return; window.lumaframe.invoke('get_temp_dir')"
            ".then(v => { __answers.push(v); loop(n - 1); }); })(50)");

  // Four threads sending 150 events each make 600 per window; step carries the sender's index and
  // percent its sequence number.
  constexpr int SENDERS = 4, EACH = 150;
  const AppHandle app = bridge_app_handle(bridge);
  std::vector<std::thread> senders;
  for (int s = 0; s < SENDERS; ++s)
    senders.emplace_back([&app, s] {
      for (int i = 0; i < EACH; ++i)
        app.send_event("progress", json{{"step", std::to_string(s)}, {"percent", i},
                                        {"message", "m"}}.dump());
    });
  // Sent from the main thread while the senders run; any that got through would push a window past
  // 600.
  app.send_event("bad name", "{}");         // refused: not a valid event name
  app.send_event("progress", "{not json");  // refused: not JSON
  for (auto& t : senders) t.join();

  for (auto& w : windows) {
    std::optional<std::string> got;
    ASSERT_TRUE(spin_until([&] {
      got = page_json(w.view, "__got");
      return got && json::parse(*got).size() >= SENDERS * EACH;
    }));
    const json events = json::parse(*got);
    // Waiting for at least 600 then requiring exactly 600 catches extra deliveries, whether
    // duplicates or a refused event.
    ASSERT_EQ(events.size(), static_cast<size_t>(SENDERS * EACH));
    std::vector<int> next(SENDERS, 0);
    for (const auto& e : events) {
      const int s = std::stoi(e["step"].get<std::string>());
      // Each sender's percents must arrive as 0, 1, 2 ... with no gaps, so a loss, repeat or
      // reordering within one thread fails, while interleaving between threads is allowed.
      EXPECT_EQ(e["percent"].get<int>(), next[s]) << "sender " << s;
      next[s] = e["percent"].get<int>() + 1;
    }
  }
  std::optional<std::string> answers;
  ASSERT_TRUE(spin_until([&] {
    answers = page_json(windows[0].view, "__answers.length");
    // page_json returns JSON text, so a length of 50 reads as "50".
    return answers == "50";
  }));

  for (auto& w : windows) gtk_widget_destroy(w.window);
  g_object_unref(context);
  // Drains pending main-loop work for up to five seconds so queued callbacks run while the bridge
  // and runtime still exist.
  spin_until([] { return !g_main_context_pending(nullptr); }, 5s);
}

}  // namespace
}  // namespace lf
