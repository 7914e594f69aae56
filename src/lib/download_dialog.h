// Downloads the webview starts (a menu's "Save Image As", a link to a file) land only where the
// user chooses in a save dialog; cancelled, nothing is written.
#pragma once

#include <webkit2/webkit2.h>

namespace lf {

// Sends every download of the context's views through the save dialog.
void ask_where_to_save_downloads(WebKitWebContext* context);

}  // namespace lf
