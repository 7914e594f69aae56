#include "lib/app.h"

#include "lib/app_config.h"
#include "lib/app_icons.h"
#include "lib/bridge.h"
#include "lib/main_window.h"
#include "lib/service_base.h"
#include "lib/web_context.h"
#include "platform/diagnostics.h"
#include "platform/runtime.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace lf {
namespace {

constexpr int START_FAILURE = 101;

struct AppState {
  Bridge* bridge = nullptr;
  bool activated = false;
  std::string setup_error;
};

void on_activate(GtkApplication* app, gpointer data) {
  auto* state = static_cast<AppState*>(data);
  if (state->activated) return;
  state->activated = true;
  WebKitWebContext* context = make_web_context(state->bridge->service_base);
  std::string error;
  GtkWindow* window = create_main_window(app, context, *state->bridge, error);
  g_object_unref(context);  // the webview keeps its own reference
  if (!window) {
    state->setup_error = error;
    g_application_quit(G_APPLICATION(app));
    return;
  }
  setup_main_window(app);
}

// Ends the process now: tasks still running are abandoned (no joins, no destructors), and the
// children they started keep running.
[[noreturn]] void end_process(int status) {
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace

int process_entry(int, char**) {
  // A closed pipe to a child or peer must come back as an error, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  return app_main();
}

int app_main() { return run_app(); }

int run_app() {
  if (!gtk_init_check(nullptr, nullptr)) {
    log_line("error while running the Lumaframe application: cannot open the display");
    return START_FAILURE;
  }
  g_set_prgname(app_config::IDENTIFIER);
  g_set_application_name(app_config::PRODUCT_NAME);

  Runtime runtime;
  Bridge bridge;
  bridge.workers = runtime.executor();
  bridge.service_base = service_base_url();
  AppState state;
  state.bridge = &bridge;

  // Not unique: every start opens its own window, as a program without single-instance
  // handling does.
  GtkApplication* app = gtk_application_new(app_config::IDENTIFIER, G_APPLICATION_NON_UNIQUE);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
    log_line(std::string("error while running the Lumaframe application: ") +
             (error ? error->message : "the application cannot be registered"));
    if (error) g_error_free(error);
    return START_FAILURE;
  }
  set_default_window_icons();
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &state);
  const int status = g_application_run(G_APPLICATION(app), 0, nullptr);
  if (!state.setup_error.empty()) {
    log_line("Failed to setup app: " + state.setup_error);
    end_process(START_FAILURE);
  }
  if (status != 0) {
    log_line("error while running the Lumaframe application: the event loop failed");
    end_process(START_FAILURE);
  }
  end_process(0);
}

}  // namespace lf
