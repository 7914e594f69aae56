#include "x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace lf::test {
namespace {

// Windows of other programs may vanish between the tree query and the reads that follow; such
// a BadWindow is expected and must not end the test program (Xlib's default handler exits).
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// One connection to the display DISPLAY names, kept while it stays named: tests poll every few
// milliseconds, and a connection opened and closed at each poll has a server that resets when
// its last client leaves refuse the next one meanwhile. Null when the display cannot be opened.
// It is never closed at the program's end, when the server may be gone.
Display* open_display() {
  static std::mutex mutex;
  static std::string named;
  static Display* display = nullptr;
  std::lock_guard lock(mutex);
  const char* wanted = std::getenv("DISPLAY");
  if (!display || named != (wanted ? wanted : "")) {
    if (display) XCloseDisplay(display);
    XSetErrorHandler(ignore_x_errors);
    display = XOpenDisplay(nullptr);
    named = wanted ? wanted : "";
  }
  return display;
}

std::string text_property(Display* d, Window w, const char* name, Atom type) {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, type, &actual,
                         &format, &count, &after, &data) == Success &&
      data) {
    if (actual == type && format == 8) out.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return out;
}

long pid_property(Display* d, Window w) {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                         &actual, &format, &count, &after, &data) == Success &&
      data) {
    if (count == 1 && format == 32) pid = *reinterpret_cast<long*>(data);
    XFree(data);
  }
  return pid;
}

}  // namespace

std::vector<XWindowInfo> mapped_windows_of(pid_t pid) {
  std::vector<XWindowInfo> found;
  Display* d = open_display();
  if (!d) return found;
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count; ++i) {
    const Window w = children[i];
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, w, &attrs) || attrs.map_state != IsViewable) continue;
    if (pid_property(d, w) != pid) continue;
    XWindowInfo info;
    info.id = w;
    info.title = text_property(d, w, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False));
    if (info.title.empty()) info.title = text_property(d, w, "WM_NAME", XA_STRING);
    info.x = attrs.x;
    info.y = attrs.y;
    info.width = attrs.width;
    info.height = attrs.height;
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(d, w, &hints, &supplied) && (hints.flags & PMinSize)) {
      info.has_min_size = true;
      info.min_width = hints.min_width;
      info.min_height = hints.min_height;
    }
    found.push_back(info);
  }
  if (children) XFree(children);
  return found;
}

XScreenSize screen_size() {
  Display* d = open_display();
  if (!d) return {};
  return {DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

void request_close(unsigned long window) {
  Display* d = open_display();
  if (!d) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window, False, NoEventMask, &event);
  XFlush(d);
}

}  // namespace lf::test
