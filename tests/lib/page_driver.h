// Drives a webview that lives in this test process: runs the main loop, reads page values,
// waits for page states, photographs the page and moves the X pointer as a person would.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace lf::test {

// Runs the main loop until `done` holds or the bound passes.
template <class F>
bool spin_until(F done, std::chrono::milliseconds bound = std::chrono::seconds(60)) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs the main loop for `span`.
void spin_for(std::chrono::milliseconds span);

// The value of a page expression as JSON text (a promise is awaited); nothing when the script
// failed. Runs in the page's own script world, main frame.
std::optional<std::string> page_json(WebKitWebView* view, const std::string& expression);

// Waits until the page expression is true.
bool wait_page(WebKitWebView* view, const std::string& expression,
               std::chrono::milliseconds bound = std::chrono::seconds(60));

// The visible part of the page as WebKit draws it, as a PNG file.
bool save_page_png(WebKitWebView* view, const std::filesystem::path& file);

// The root-window position of a point of `widget` (widget coordinates).
struct ScreenPoint {
  int x = 0, y = 0;
};
ScreenPoint screen_point(GtkWidget* widget, int x, int y);

// Pointer actions through the X server's test extension, with the main loop running between
// the steps so the program sees each one.
void pointer_click(ScreenPoint at, unsigned button);
void pointer_drag(ScreenPoint from, ScreenPoint to);

// A key pressed and released through the same extension (`keysym` as in X11/keysymdef.h).
void key_tap(unsigned long keysym);

}  // namespace lf::test
