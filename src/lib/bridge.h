// The command bridge between the page and the back end: the injected page script, the message
// channels it posts on, answers to page calls and events to every window.
#pragma once

#include "commands/surface/app_handle.h"
#include "lib/secret_store.h"
#include "platform/runtime.h"

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

namespace lf {

// Shared by every window; lives until the process ends. Touched on the main thread only.
struct Bridge {
  asio::any_io_executor workers;
  std::string service_base;
  SecretStore secrets;
  std::vector<WebKitWebView*> views;
};

// A content manager carrying the bridge: the page script and the message channels. Give it to
// the webview at creation, then call `attach_bridge_view`.
WebKitUserContentManager* make_bridge_content(Bridge& bridge);
void attach_bridge_view(Bridge& bridge, WebKitUserContentManager* content, WebKitWebView* view);

// The handle the commands send their events through; usable from any thread.
AppHandle bridge_app_handle(Bridge& bridge);

// True for the event names the bridge delivers: letters, digits, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view name);

// The page script with the service base filled in.
std::string bridge_page_script(const std::string& service_base);

}  // namespace lf
