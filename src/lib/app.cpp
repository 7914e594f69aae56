#include "lib/app.h"

#include "commands/surface/program_run.h"
#include "lib/app_config.h"
#include "lib/app_icons.h"
#include "lib/bridge.h"
#include "lib/main_window.h"
#include "lib/service_base.h"
#include "lib/web_context.h"
#include "platform/diagnostics.h"
#include "platform/failure.h"
#include "platform/runtime.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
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
  end_program();
  std::fflush(nullptr);
  _exit(status);
}

// A failure at start: said on standard error; gives the start-failure status.
int start_failed(const std::string& reason) {
  log_line("error while running the Lumaframe application: " + reason);
  end_program();
  return START_FAILURE;
}

}  // namespace

int process_entry(int, char**) {
  // A closed pipe to a child or peer must come back as an error, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  return app_main();
}

int app_main() { return run_app(); }

int run_app() {
  // The workers first: a start that cannot have them fails here, before GTK starts threads of
  // its own.
  std::unique_ptr<Runtime> runtime;
  try {
    runtime = start_program(default_worker_threads());
  } catch (const Failure& failure) {
    return start_failed(failure.what());
  }
  if (!gtk_init_check(nullptr, nullptr)) return start_failed("cannot open the display");
  g_set_prgname(app_config::IDENTIFIER);
  g_set_application_name(app_config::PRODUCT_NAME);

  Bridge bridge;
  bridge.workers = runtime->executor();
  bridge.service_base = service_base_url();
  AppState state;
  state.bridge = &bridge;

  // Not unique: every start opens its own window, as a program without single-instance
  // handling does.
  GtkApplication* app = gtk_application_new(app_config::IDENTIFIER, G_APPLICATION_NON_UNIQUE);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
    const std::string reason = error ? error->message : "the application cannot be registered";
    if (error) g_error_free(error);
    return start_failed(reason);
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
