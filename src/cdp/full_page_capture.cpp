/*
 * Photographs one page through a browser's DevTools protocol as a fixed sequence over one
 * CdpSession. It finds the port, opens a blank target, connects over WebSocket, sets the viewport
 * and an optional language, navigates and waits for load. It then scrolls through the page,
 * measures its height, forces hidden sections visible, takes one beyond-viewport PNG and collects
 * the largest pictures. Each step awaits the one before it; the load wait, the language commands
 * and the picture search go on past their failures, while the other steps end the capture by
 * throwing Failure.
 */
#include "cdp/full_page_capture.h"

#include "cdp/cdp_channel.h"
#include "cdp/devtools_target.h"
#include "cdp/key_images.h"
#include "cdp/ws_client.h"
#include "platform/languages.h"
#include "platform/base64.h"
#include "platform/diagnostics.h"
#include "platform/failure.h"
#include "platform/files.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

namespace lf {

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr auto LOAD_EVENT_LIMIT = 15s;
constexpr auto PAUSE_AFTER_LOAD = 1500ms;
// Bounds the scroll steps, so a page that keeps growing is scrolled at most 40 viewports down.
constexpr int MAX_SCROLL_PASSES = 40;
constexpr auto PAUSE_AFTER_SCROLL = 700ms;
constexpr auto PAUSE_AFTER_SCROLL_BACK = 400ms;
constexpr auto PAUSE_AFTER_VISIBILITY_STYLE = 300ms;
// Caps the screenshot height whatever height the page reports.
constexpr std::uint32_t MAX_CAPTURE_HEIGHT = 30000;

// Sections skipped by content-visibility would otherwise be blank in a beyond-viewport capture.
constexpr const char* VISIBILITY_STYLE_SCRIPT = R"JS((() => {
  const style = document.createElement('style');
  style.textContent = '*, ::before, ::after { content-visibility: visible !important; }';
  document.head.appendChild(style);
  return document.querySelectorAll('style').length;
})())JS";

Task<std::uint64_t> dom_node_count(CdpSession& conn) {
  const json result = co_await cdp_evaluate(conn, "document.querySelectorAll('*').length");
  // A result without a readable count counts as 0 nodes; the counts only feed the scroll log line.
  co_return evaluated_count(result).value_or(0);
}

// Best effort: a browser that refuses the page language still gets captured.
Task<void> set_page_language(CdpSession& conn, const std::string& lang, const std::string& locale) {
  // Each of the three commands below is tried on its own, so one refused command does not stop the
  // next; only Failure is swallowed.
  json headers = json::object();
  headers["headers"]["Accept-Language"] = accept_language(lang);
  json locale_params = json::object();
  locale_params["locale"] = locale;
  try {
    co_await cdp_send_command(conn, "Network.enable", json::object());
  } catch (const Failure&) {
  }
  try {
    co_await cdp_send_command(conn, "Network.setExtraHTTPHeaders", headers);
  } catch (const Failure&) {
  }
  try {
    co_await cdp_send_command(conn, "Emulation.setLocaleOverride", locale_params);
  } catch (const Failure&) {
  }
}

// Scrolls down one viewport at a time so that lazily loaded sections appear, then back to the top.
Task<void> scroll_through_page(CdpSession& conn, std::uint32_t viewport_height) {
  // The starting height and node count are kept only for the log line after the loop.
  const std::uint32_t h0 = co_await cdp_page_height(conn);
  const std::uint64_t d0 = co_await dom_node_count(conn);
  // A zero viewport height would never advance y, so the step becomes 1 pixel instead.
  const std::uint64_t step = viewport_height == 0 ? 1 : viewport_height;
  std::uint64_t y = 0;
  std::uint64_t height = h0;
  int passes = 0;
  // The page height is read again after each step, so content loaded by scrolling extends the
  // loop. Example: viewport 900 and a steady height of 2000 scroll to 0, 900 and 1800; y then
  // reaches 2700 and the loop ends after 3 passes. A starting height of 0 runs no pass.
  while (passes < MAX_SCROLL_PASSES && y < height) {
    co_await cdp_evaluate(conn, "window.scrollTo(0, " + std::to_string(y) + ")");
    co_await sleep_for(PAUSE_AFTER_SCROLL);
    const json scrolled = co_await cdp_evaluate(conn, "window.scrollY");
    static const json::json_pointer value_pointer("/result/value");
    const double scroll_y = scrolled.contains(value_pointer) && scrolled.at(value_pointer).is_number()
                                ? scrolled.at(value_pointer).get<double>()
                                : 0.0;
    // The first pass asks for y=0, so the check runs on the second pass, where a scrollY still at
    // 0 means the window itself did not move.
    if (passes == 1 && std::trunc(scroll_y) == 0)
      log_line("[cdp] window.scrollTo had no effect (asked for y=" + std::to_string(y) +
               ", scrollY stayed 0) \u2014 page may use a custom scroll container, lazy sections "
               "below the fold might not trigger");
    // Held at 1 or more; this new height decides whether the next step runs.
    height = std::max<std::uint32_t>(co_await cdp_page_height(conn), 1);
    y += step;
    ++passes;
  }
  const std::uint64_t d1 = co_await dom_node_count(conn);
  log_line("[cdp] lazy-load scroll: " + std::to_string(passes) + " steps, height " +
           std::to_string(h0) + " -> " + std::to_string(height) + ", DOM nodes " +
           std::to_string(d0) + " -> " + std::to_string(d1));
  // Returns to the top before the caller measures the height and takes the screenshot.
  co_await cdp_evaluate(conn, "window.scrollTo(0, 0)");
  co_await sleep_for(PAUSE_AFTER_SCROLL_BACK);
}

// One screenshot of the top `capture_height` pixels, beyond the viewport, written as PNG.
Task<void> capture_screenshot(CdpSession& conn, const std::filesystem::path& output_path,
                              std::uint32_t width, std::uint32_t capture_height) {
  // The clip starts at the page's top-left corner and spans the given width and capture_height at
  // scale 1.
  json clip = json::object();
  clip["x"] = 0;
  clip["y"] = 0;
  clip["width"] = width;
  clip["height"] = capture_height;
  clip["scale"] = 1;
  json params = json::object();
  params["format"] = "png";
  params["captureBeyondViewport"] = true;
  params["fromSurface"] = true;
  params["clip"] = clip;
  const json result = co_await cdp_send_command(conn, "Page.captureScreenshot", params);

  auto data = result.find("data");  // end() for a result that is no object
  if (data == result.end() || !data->is_string())
    throw Failure("Page.captureScreenshot response missing 'data'");
  // The reply's base64 must decode with padding; otherwise nothing is written to output_path.
  std::optional<std::string> png = base64_decode_padded(data->get_ref<const std::string&>());
  if (!png) throw Failure("base64 decode screenshot: invalid base64 data");
  auto write_png = [&] { write_file_bytes(output_path, *png); };
  try {
    // A write failure is reported under the fixed prefix "write full_page.png", whatever
    // output_path names.
    co_await run_blocking(write_png);
  } catch (const Failure& failure) {
    throw Failure(std::string("write full_page.png: ") + failure.text());
  }
}

}  // namespace

Task<std::vector<std::string>> cdp_capture_full_page(std::filesystem::path profile_dir,
                                                     std::string page_url,
                                                     std::filesystem::path output_path,
                                                     std::string lang,
                                                     std::uint32_t viewport_width,
                                                     std::uint32_t viewport_height) {
  const std::uint16_t port = co_await wait_for_devtools_port(profile_dir);
  // Only the port and path of the returned address are used, because ws_connect always dials the
  // loopback address.
  const WsAddress address = parse_ws_url(co_await open_blank_target(port));
  CdpSession conn = co_await ws_connect(address.port, address.path);

  json metrics = json::object();
  metrics["width"] = viewport_width;
  metrics["height"] = viewport_height;
  metrics["deviceScaleFactor"] = 1;
  metrics["mobile"] = false;
  // The viewport is set before navigation, so the page lays out at this size from its first load.
  co_await cdp_send_command(conn, "Emulation.setDeviceMetricsOverride", metrics);

  // A lang for which locale_for_lang gives no locale gets no language headers or locale override
  // at all.
  if (std::optional<std::string> locale = locale_for_lang(lang))
    co_await set_page_language(conn, lang, *locale);

  json navigation = json::object();
  navigation["url"] = page_url;
  // Page events are enabled before navigating so that Page.loadEventFired can be delivered.
  co_await cdp_send_command(conn, "Page.enable", json::object());
  co_await cdp_send_command(conn, "Page.navigate", navigation);

  // Whether the load event came, the limit passed or the read failed, the capture goes on.
  co_await wait_for_event(conn, "Page.loadEventFired", LOAD_EVENT_LIMIT);
  // This fixed extra pause follows whatever way the load wait ended.
  co_await sleep_for(PAUSE_AFTER_LOAD);

  co_await scroll_through_page(conn, viewport_height);

  const std::uint32_t page_height = co_await cdp_page_height(conn);
  // Example: a 1200-pixel page at viewport height 900 gives 1200, a 500-pixel page gives 900, and
  // a 50,000-pixel page gives 30,000. The height is measured after scrolling and before the
  // visibility style goes in.
  const std::uint32_t capture_height =
      std::min(std::max(page_height, viewport_height), MAX_CAPTURE_HEIGHT);

  // Added after the height is measured, so sections it reveals do not change capture_height.
  co_await cdp_evaluate(conn, VISIBILITY_STYLE_SCRIPT);
  co_await sleep_for(PAUSE_AFTER_VISIBILITY_STYLE);

  co_await capture_screenshot(conn, output_path, viewport_width, capture_height);
  log_line("[cdp] captured " + std::to_string(viewport_width) + "x" +
           std::to_string(capture_height) +
           " via Page.captureScreenshot(captureBeyondViewport) at viewport " +
           std::to_string(viewport_width) + "x" + std::to_string(viewport_height));

  // The picture search runs last, on the page as it stands after the screenshot.
  co_return co_await collect_key_images(conn);
}

}  // namespace lf
