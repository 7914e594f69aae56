// The webview's context: where it keeps its data (local storage included) and how it reaches
// the embedded front end.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace lf {

// Data under $XDG_DATA_HOME/app.lumaframe.desktop, cache under $XDG_CACHE_HOME/...; the asset
// scheme registered with a content policy that lets the page reach the service at `service_base`;
// every download saved only where the user chooses.
WebKitWebContext* make_web_context(const std::string& service_base);

}  // namespace lf
