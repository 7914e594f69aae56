/*
 * Builds the single application window around a webview on the embedded front end. The bridge,
 * probes and navigation guard are wired before the first load starts. The load-changed handler
 * marks the view once a load has finished. The web-process-terminated handler uses that mark to
 * end the program only when the web process dies before any page has loaded. setup_main_window
 * finds the window again by its role and asks for the dark theme.
 */
#include "lib/main_window.h"

#include "lib/app_config.h"
#include "lib/bridge_probe.h"
#include "lib/embedded_assets.h"
#include "lib/navigation_guard.h"
#include "lib/paint_probe.h"
#include "lib/select_list_style.h"
#include "platform/diagnostics.h"

#include <unistd.h>

#include <cstdio>

namespace lf {
namespace {

// Until the page has loaded once, a web process that dies means the window never worked.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer) {
  // Once a load has finished, the loss of the web process is left to WebKit; only a loss before
  // then ends the program.
  if (g_object_get_data(G_OBJECT(view), "lumaframe-loaded")) return;
  log_line(std::string("Failed to setup app: ") +
           (reason == WEBKIT_WEB_PROCESS_CRASHED ? "the web view's process crashed"
                                                 : "the web view's process ended") +
           " before the page loaded");
  // _exit runs no atexit handlers and does not flush stdio, so buffered log output is flushed by
  // hand first.
  std::fflush(nullptr);
  _exit(101);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED)
    g_object_set_data(G_OBJECT(view), "lumaframe-loaded", GINT_TO_POINTER(1));
}

}  // namespace

GtkWindow* create_main_window(GtkApplication* app, WebKitWebContext* context, Bridge& bridge,
                              std::string& error) {
  // This is checked before any widget exists, so nothing has to be torn down on this failure.
  if (!find_asset(front_end_assets(), "index.html")) {
    error = "the embedded front end holds no index.html";
    return nullptr;
  }
  GtkWidget* window = gtk_application_window_new(app);
  if (!window) {
    error = "the window cannot be created";
    return nullptr;
  }
  GtkWindow* win = GTK_WINDOW(window);
  // setup_main_window matches this role to find the window again.
  gtk_window_set_role(win, app_config::MAIN_WINDOW_LABEL);
  gtk_widget_set_name(window, app_config::MAIN_WINDOW_LABEL);
  gtk_window_set_title(win, app_config::MAIN_WINDOW_TITLE);
  gtk_window_set_default_size(win, app_config::WINDOW_WIDTH, app_config::WINDOW_HEIGHT);
  GdkGeometry limits{};
  limits.min_width = app_config::WINDOW_MIN_WIDTH;
  limits.min_height = app_config::WINDOW_MIN_HEIGHT;
  gtk_window_set_geometry_hints(win, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(win, TRUE);
  // The style is installed once per screen and guarded against repeats, so creating the window
  // again adds no second provider.
  install_select_list_style(gtk_window_get_screen(win));

  WebKitUserContentManager* content = make_bridge_content(bridge);
  install_bridge_probe(content);
  install_paint_probe(content);
  GtkWidget* webview = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                               "user-content-manager", content, nullptr));
  // The view holds the manager as its property, which keeps `content` usable for
  // attach_bridge_view below.
  g_object_unref(content);
  if (!webview) {
    gtk_widget_destroy(window);
    error = "the web view cannot be created";
    return nullptr;
  }
  WebKitWebView* view = WEBKIT_WEB_VIEW(webview);
  attach_bridge_view(bridge, content, view);
  watch_bridge_probe(view);
  install_navigation_guard(view);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);

  gtk_container_add(GTK_CONTAINER(window), webview);
  // The load starts only after every handler above is connected, so the first commit and first
  // finish are both observed.
  webkit_web_view_load_uri(view, app_config::START_URL);
  gtk_widget_show_all(window);
  return win;
}

void setup_main_window(GtkApplication* app) {
  GtkWindow* main = nullptr;
  // If several windows carry the role, the last one in the list wins; if none does, nothing
  // changes.
  for (GList* l = gtk_application_get_windows(app); l; l = l->next) {
    const char* role = gtk_window_get_role(GTK_WINDOW(l->data));
    if (role && std::string_view(role) == app_config::MAIN_WINDOW_LABEL) main = GTK_WINDOW(l->data);
  }
  if (!main) return;
  GtkSettings* settings = gtk_settings_get_for_screen(gtk_window_get_screen(main));
  if (!settings) return;
  // The setting belongs to the screen, so it applies to every window on that screen, not only to
  // main.
  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
}

}  // namespace lf
