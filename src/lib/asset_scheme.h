// Serves the embedded front end to the webview under the application's own scheme
// (lumaframe://app/index.html).
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace lf {

// Registers the scheme on `context` as secure and CORS-enabled, so the page's module scripts and
// its own requests behave as on an https origin. Every answer carries `content_policy`.
void register_asset_scheme(WebKitWebContext* context, const std::string& content_policy);

}  // namespace lf
