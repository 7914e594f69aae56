#include "app_window_fixture.h"
#include "private_display.h"

#include "lib/main_window.h"
#include "lib/service_base.h"
#include "lib/web_context.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace lf::test {

using nlohmann::json;
using namespace std::chrono_literals;

const fs::path ARTIFACTS = fs::path(LUMAFRAME_BINARY_DIR) / "test-artifacts";

// Serialising through JSON gives a double-quoted, escaped literal that page scripts accept, e.g.
// it"s becomes "it\"s".
std::string js(const std::string& text) { return json(text).dump(); }

Sites::Sites() {
  site.server.set_mount_point("/", (fixtures_dir() / "sites").string());
  // Records each request's path, and keeps the "seen" query value of the latest request that
  // carries one.
  site.server.set_logger([this](const httplib::Request& req, const httplib::Response&) {
    std::lock_guard<std::mutex> hold(lock);
    paths.push_back(req.path);
    if (req.has_param("seen")) frame_saw = req.get_param_value("seen");
  });
  // The mount point and logger are set before start, so the first request is already served and
  // logged.
  site.start();
}

bool Sites::asked_for(const std::string& path) {
  std::lock_guard<std::mutex> hold(lock);
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

ScratchDesktop::ScratchDesktop(const fs::path& home, const std::string& service_url) {
  for (const char* folder : {"data", "config", "cache", "runtime", "tmp"}) {
    fs::create_directories(home / folder);
    // Sets each folder to owner-only access (0700), replacing any other permission bits.
    fs::permissions(home / folder, fs::perms::owner_all);
  }
  // Two windows under test at once keep their shots and voice-overs apart.
  set("TMPDIR", (home / "tmp").string());
  set("HOME", home.string());
  set("XDG_DATA_HOME", (home / "data").string());
  set("XDG_CONFIG_HOME", (home / "config").string());
  set("XDG_CACHE_HOME", (home / "cache").string());
  set("XDG_RUNTIME_DIR", (home / "runtime").string());
  set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-bus").string());
  set("MESA_SHADER_CACHE_DISABLE", "true");
  set("GTK_A11Y", "none");
  set("NO_AT_BRIDGE", "1");
  set("LANG", "C.UTF-8");
  set("LUMAFRAME_SERVICE_URL", service_url);
  set("PYTHONPATH", (stand_ins_dir() / "edge-tts" / "python").string());
  std::string path = path_with_first(stand_ins_dir() / "edge-tts");
  if (running_as_root()) path = (stand_ins_dir() / "root-browser").string() + ":" + path;
  set("PATH", path);
}

void ScratchDesktop::set(const std::string& name, const std::string& value) {
  // Each ScopedEnv is owned by envs_, so every setting lasts as long as this desktop.
  envs_.push_back(std::make_unique<ScopedEnv>(name, value));
}

void AppWindow::SetUp() {
  if (sends_real_input()) {
    ASSERT_NO_THROW(use_private_display());
  }
  // Checked after use_private_display, which may be what provides DISPLAY.
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
  service = std::make_unique<StandInServer>("script_service.py", std::vector<std::string>{},
                                            service_host());
  desktop = std::make_unique<ScratchDesktop>(scratch.path, service_address());
  // GTK starts only after the scratch environment is set, so it reads those variables.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  runtime = std::make_unique<Runtime>(4);
  // Lives until the process ends, as the program's own bridge does: answers still on their
  // way to the main thread hold it.
  bridge = new Bridge;
  bridge->workers = runtime->executor();
  bridge->service_base = service_base_url();
  app = gtk_application_new("app.lumaframe.desktop.windowtest", G_APPLICATION_NON_UNIQUE);
  ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
  WebKitWebContext* context = make_web_context(bridge->service_base);
  open_window(context);
  g_object_unref(context);  // the webview keeps its own reference
}

void AppWindow::open_window(WebKitWebContext* context) {
  std::string error;
  // A null window means failure, with the reason left in error.
  window = GTK_WIDGET(create_main_window(app, context, *bridge, error));
  ASSERT_TRUE(window) << error;
  // The view is the window's single child.
  view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window)));
  // Waits for a fully loaded page with the bridge object present and the language list filled.
  ASSERT_TRUE(wait_page(view,
                        "document.readyState === 'complete' && window.lumaframe &&"
                        " document.getElementById('langSelect').options.length > 0",
                        120s))
      << "the page did not load";
}

void AppWindow::open_again() {
  // Takes its own reference before the window goes, so the context and its stored page data
  // survive into the new window.
  WebKitWebContext* context = WEBKIT_WEB_CONTEXT(g_object_ref(webkit_web_view_get_context(view)));
  gtk_widget_destroy(window);
  window = nullptr;
  view = nullptr;
  open_window(context);
  g_object_unref(context);
}

void AppWindow::TearDown() {
  if (window) gtk_widget_destroy(window);
  if (app) g_object_unref(app);
  // Gives the main loop 200 ms to run work queued by the destroyed window before the worker
  // runtime is released.
  spin_for(200ms);
  runtime.reset();
}

std::string AppWindow::uri() const {
  const char* u = webkit_web_view_get_uri(view);
  // A view with no address yields an empty string.
  return u ? u : "";
}

void AppWindow::click(const std::string& id) {
  page_json(view, "document.getElementById(" + js(id) + ").click()");
}

void AppWindow::set_value(const std::string& id, const std::string& value) {
  // Fires input and change events so the page's listeners react as if a person had typed the
  // value.
  page_json(view, "(() => { const e = document.getElementById(" + js(id) + "); e.value = " +
                      js(value) +
                      "; e.dispatchEvent(new Event('input', {bubbles: true}));"
                      " e.dispatchEvent(new Event('change', {bubbles: true})); })()");
}

std::string AppWindow::visible(const std::string& id) const {
  // Returns expression text for wait_page or page_json, not a result.
  return "!document.getElementById(" + js(id) + ").classList.contains('hidden')";
}

std::string AppWindow::log_text() {
  const auto text = page_json(view, "document.getElementById('logArea').textContent");
  // page_json yields JSON text, which is parsed back to a plain string; with no result the log is
  // empty.
  return text ? json::parse(*text).get<std::string>() : "";
}

void AppWindow::shoot(const std::string& name) {
  // The 400 ms pause lets the latest changes paint before capture.
  spin_for(400ms);
  EXPECT_TRUE(save_page_png(view, ARTIFACTS / (name + ".png"))) << name;
}

json AppWindow::element_middle(const std::string& selector) {
  const auto box = page_json(
      view, "(() => { const r = document.querySelector(" + js(selector) +
                ").getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
  // With no result the point falls back to [0,0], the view's top-left corner.
  return json::parse(box.value_or("[0,0]"));
}

ScreenPoint AppWindow::element_point(const std::string& selector) {
  const json b = element_middle(selector);
  // get<int> truncates fractional middles, e.g. 100.5 becomes 100.
  return screen_point(GTK_WIDGET(view), b[0].get<int>(), b[1].get<int>());
}

void AppWindow::resize_to(int width, int height) {
  gtk_window_resize(GTK_WINDOW(window), width, height);
  // On timeout, the message prints the page's actual size.
  ASSERT_TRUE(wait_page(view, "innerWidth === " + std::to_string(width) +
                                  " && innerHeight === " + std::to_string(height),
                        30s))
      << page_json(view, "[innerWidth, innerHeight]").value_or("?");
}

void AppWindow::use_language(const std::string& code) {
  set_value("langSelect", code);
  // The language counts as applied once the document's lang attribute equals the code.
  ASSERT_TRUE(wait_page(view, "document.documentElement.lang === " + js(code), 10s));
}

void AppWindow::sign_in() {
  // From the page itself (the page's own fetch).
  set_value("loginEmail", "walker@example.com");
  click("sendCodeBtn");
  // The code row has to show before a code is entered; each failure prints the page log.
  ASSERT_TRUE(wait_page(view, visible("codeRow"), 30s)) << log_text();
  set_value("loginCode", "123456");
  click("verifyCodeBtn");
  ASSERT_TRUE(wait_page(view, visible("loggedCard"), 30s)) << log_text();
}

void AppWindow::crawl(const std::string& site) {
  // For example, crawl("shop") crawls site.url("/shop/").
  set_value("urlInput", sites.site.url("/" + site + "/"));
  click("crawlBtn");
  // Done when its button is released: the thumbnails are shown one after another before that.
  ASSERT_TRUE(wait_page(view,
                        "!document.getElementById('crawlBtn').disabled && " + visible("crawlResult") +
                            " && document.querySelectorAll('#screenshotGrid img').length > 0 &&"
                            " Array.from(document.querySelectorAll('#screenshotGrid img'))"
                            ".every(i => i.complete && i.naturalWidth > 0)",
                        180s))
      << log_text();
}

void AppWindow::make_script() {
  // Opens the script step before asking for a script.
  click("step-2-btn");
  click("genScriptBtn");
  ASSERT_TRUE(wait_page(view,
                        "!document.getElementById('genScriptBtn').disabled && " + visible("scriptResult") +
                            " && document.getElementById('hookInput').value.length > 0",
                        60s))
      << log_text();
}

}  // namespace lf::test
