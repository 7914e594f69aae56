/*
 * When LUMAFRAME_PAINT_PROBE is exactly "1", injects into the app's top frame a script that posts
 * paint timings after the first paint. Each message it posts is logged. The handler name
 * "lumaframePaint" ties the script's postMessage to on_report, so the script and the registration
 * must use the same name.
 */
#include "lib/paint_probe.h"

#include "lib/app_config.h"
#include "platform/diagnostics.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace lf {
namespace {

// Two animation frames after DOMContentLoaded: the second runs once the first frame holding the
// document has been drawn. The browser's own first-contentful-paint entry is added when it has one.
constexpr const char* PAINT_SCRIPT = R"JS((function () {
  const report = function (fcp) {
    const now = performance.timeOrigin + performance.now();
    window.webkit.messageHandlers.lumaframePaint.postMessage(JSON.stringify({
      timeOrigin: performance.timeOrigin, painted: now,
      firstContentfulPaint: fcp === undefined ? null : performance.timeOrigin + fcp }));
  };
  const afterPaint = function () {
    requestAnimationFrame(function () {
      requestAnimationFrame(function () {
        const entry = performance.getEntriesByName('first-contentful-paint')[0];
        report(entry ? entry.startTime : undefined);
      });
    });
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', afterPaint);
  else afterPaint();
})();)JS";

// The message is the JSON string the script built, logged as it is after "[paint] ".
void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  log_line(std::string("[paint] ") + (text ? text : ""));
  g_free(text);
}

}  // namespace

void install_paint_probe(WebKitUserContentManager* content) {
  const char* env = std::getenv("LUMAFRAME_PAINT_PROBE");
  // Any other value, including "true" or "0", leaves the probe off and registers nothing.
  if (!env || std::string_view(env) != "1") return;
  g_signal_connect(content, "script-message-received::lumaframePaint", G_CALLBACK(on_report),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "lumaframePaint");
  // The allow list limits injection to the app's own pages.
  const std::string own_pages = std::string(app_config::ASSET_SCHEME) + "://app/*";
  const char* allow[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(PAINT_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace lf
