// A test hook, off unless LUMAFRAME_BRIDGE_PROBE=1: once the page has loaded, a fixed script
// drives the bridge from inside it and its results are printed on standard error.
#pragma once

#include <webkit2/webkit2.h>

namespace lf {

void install_bridge_probe(WebKitUserContentManager* content);
void watch_bridge_probe(WebKitWebView* view);

}  // namespace lf
