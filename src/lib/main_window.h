// The one window, "main", with its webview on the embedded front end.
#pragma once

#include "lib/bridge.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace lf {

// Creates and shows the window "main" on index.html. On failure returns null and sets `error`.
GtkWindow* create_main_window(GtkApplication* app, WebKitWebContext* context, Bridge& bridge,
                              std::string& error);

// The set-up hook: asks for the dark variant of the theme. Every failure is ignored.
void setup_main_window(GtkApplication* app);

}  // namespace lf
