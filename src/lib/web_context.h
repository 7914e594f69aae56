// The webview's context: where it keeps its data (local storage included) and how it reaches
// the embedded front end.
#pragma once

#include <webkit2/webkit2.h>

namespace lf {

// Data under $XDG_DATA_HOME/app.lumaframe.desktop, cache under $XDG_CACHE_HOME/...; the asset
// scheme registered.
WebKitWebContext* make_web_context();

}  // namespace lf
