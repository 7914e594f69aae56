/*
 * Wires an opt-in test probe. install_bridge_probe registers the lumaframeProbe message channel on
 * a content manager, and watch_bridge_probe runs the probe script after a webview's first finished
 * load and copies the page's console messages to standard output. Every message the script posts
 * is logged with a "[probe]" prefix. Both functions do nothing unless LUMAFRAME_BRIDGE_PROBE is
 * exactly "1".
 */
#include "lib/bridge_probe.h"

#include "lib/bridge_probe_script.h"
#include "platform/diagnostics.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace lf {
namespace {

bool probe_enabled() {
  const char* env = std::getenv("LUMAFRAME_BRIDGE_PROBE");
  // Only the exact text "1" turns the probe on; "true", "yes" or an empty value leave it off.
  return env && std::string_view(env) == "1";
}

void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  // A message that cannot be turned into a string still logs the prefix alone.
  log_line(std::string("[probe] ") + (text ? text : ""));
  g_free(text);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // The flag stored on the view makes the script run once per view, even though each reload
  // finishes loading again.
  if (event != WEBKIT_LOAD_FINISHED || g_object_get_data(G_OBJECT(view), "lumaframe-probed"))
    return;
  g_object_set_data(G_OBJECT(view), "lumaframe-probed", GINT_TO_POINTER(1));
  webkit_web_view_evaluate_javascript(view, BRIDGE_PROBE_SCRIPT, -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

}  // namespace

void install_bridge_probe(WebKitUserContentManager* content) {
  if (!probe_enabled()) return;
  g_signal_connect(content, "script-message-received::lumaframeProbe", G_CALLBACK(on_report),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "lumaframeProbe");
}

void watch_bridge_probe(WebKitWebView* view) {
  if (!probe_enabled()) return;
  // The page's console messages, errors included, go to standard output for the test log.
  webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view),
                                                              TRUE);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace lf
