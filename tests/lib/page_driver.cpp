/*
 * Implements the helpers declared in page_driver.h, all of which block by turning the default GLib
 * main context through spin_until, so they must be called on the thread that runs that context.
 * page_json starts an asynchronous script call and spins until its callback sets a flag, and
 * wait_page is built by polling it. The pointer and key actions inject X events through XTest,
 * flush them at once, then spin a short pause so GTK and WebKit handle each step before the next.
 * screen_point turns widget coordinates into the root-window coordinates those actions take.
 */
#include "page_driver.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace lf::test {

using namespace std::chrono_literals;

// The bound is span plus one second, so the deadline test ends the loop rather than the bound.
void spin_for(std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  spin_until([&] { return std::chrono::steady_clock::now() >= until; }, span + 1s);
}

std::optional<std::string> page_json(WebKitWebView* view, const std::string& expression) {
  struct Result {
    bool done = false;
    std::optional<std::string> text;
  } result;
  // The expression becomes a function body that awaits it and stringifies the result, so a promise
  // is settled first and every value comes back as text: "1+1" gives "2" and {a:1} gives {"a":1}.
  const std::string body = "return JSON.stringify(await (" + expression + "));";
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        // done is set whether or not a value came back, so a thrown script or a non-string result
        // such as undefined ends the wait with an empty result.
        auto* r = static_cast<Result*>(data);
        if (JSCValue* v = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), res, nullptr)) {
          if (jsc_value_is_string(v)) {
            gchar* t = jsc_value_to_string(v);
            r->text = t;
            g_free(t);
          }
          g_object_unref(v);
        }
        r->done = true;
      },
      &result);
  spin_until([&] { return result.done; });
  return result.text;
}

bool wait_page(WebKitWebView* view, const std::string& expression,
               std::chrono::milliseconds bound) {
  return spin_until(
      [&] {
        // The !! turns any truthy value into the JSON text "true", and a failed script yields
        // nothing, which counts as false.
        if (page_json(view, "!!(" + expression + ")") == "true") return true;
        // Waits 100 ms between polls so the page isn't flooded with script calls.
        spin_for(100ms);
        return false;
      },
      bound);
}

bool save_page_png(WebKitWebView* view, const std::filesystem::path& file) {
  struct Result {
    bool done = false;
    cairo_surface_t* surface = nullptr;
  } result;
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Result*>(data);
        r->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
        r->done = true;
      },
      &result);
  spin_until([&] { return result.done; });
  // A failed snapshot returns false before any folder or file is created.
  if (!result.surface) return false;
  std::filesystem::create_directories(file.parent_path());
  const bool saved = cairo_surface_write_to_png(result.surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(result.surface);
  return saved;
}

ScreenPoint screen_point(GtkWidget* widget, int x, int y) {
  int ox = 0, oy = 0;
  // The origin is that of the widget's GdkWindow on the root window.
  gdk_window_get_origin(gtk_widget_get_window(widget), &ox, &oy);
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  // A widget without its own GdkWindow draws inside its parent's, so its allocation offset is
  // added: origin (100,50), allocation (10,20) and point (5,5) give (115,75).
  if (!gtk_widget_get_has_window(widget)) {
    ox += a.x;
    oy += a.y;
  }
  return {ox + x, oy + y};
}

namespace {

Display* x_display() {
  return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

void move_to(ScreenPoint p) {
  // Screen -1 means the current screen; the flush sends the event now, and the 30 ms spin lets the
  // motion be processed.
  XTestFakeMotionEvent(x_display(), -1, p.x, p.y, CurrentTime);
  XFlush(x_display());
  spin_for(30ms);
}

void button(unsigned number, bool down) {
  XTestFakeButtonEvent(x_display(), number, down ? True : False, CurrentTime);
  XFlush(x_display());
  spin_for(60ms);
}

}  // namespace

void pointer_click(ScreenPoint at, unsigned number) {
  move_to(at);
  button(number, true);
  button(number, false);
}

void key_tap(unsigned long keysym) {
  // The keysym is mapped through the keyboard's current mapping; both press and release go out in
  // one flush.
  const KeyCode code = XKeysymToKeycode(x_display(), keysym);
  XTestFakeKeyEvent(x_display(), code, True, CurrentTime);
  XTestFakeKeyEvent(x_display(), code, False, CurrentTime);
  XFlush(x_display());
  spin_for(60ms);
}

void pointer_drag(ScreenPoint from, ScreenPoint to) {
  move_to(from);
  button(1, true);
  // Past GTK's drag threshold first, then across in steps so every window on the way sees motion.
  constexpr int STEPS = 25;
  for (int i = 1; i <= STEPS; ++i)
    move_to({from.x + (to.x - from.x) * i / STEPS, from.y + (to.y - from.y) * i / STEPS});
  spin_for(300ms);
  // After a pause, one more motion one pixel past the target, then the release comes only after
  // another wait.
  move_to({to.x + 1, to.y + 1});
  spin_for(300ms);
  button(1, false);
  spin_for(500ms);
}

}  // namespace lf::test
