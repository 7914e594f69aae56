// A large read_file_as_data_url answer delivered into the page through the real bridge: the
// embedded front end in a webview, the page calling `window.lumaframe.invoke` and timing it
// until its promise resolves with the whole data URL. Needs an X display (see the .sh).
//   shell_data_url_bench [SIZE_MIB=30] [RUNS=7]
// Prints each run, then the best and the median, and the back end's own time for comparison.
#include "commands/surface/dispatch.h"
#include "lib/app_config.h"
#include "lib/bridge.h"
#include "lib/web_context.h"
#include "platform/runtime.h"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Each pass runs one iteration of the default GLib main context, which blocks until some event is
// ready, so the deadline is checked only between dispatched events and a quiet loop can overrun
// `bound`; gives false once the deadline has passed, true as soon as `done()` holds.
template <class F>
bool spin_until(F done, std::chrono::seconds bound = 120s) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

// The value of a page expression (JSON text) once evaluated.
std::optional<std::string> page_value(WebKitWebView* view, const std::string& script) {
  // Filled by the callback through the user-data pointer; `done` is set on success and failure
  // alike, so the wait below always ends.
  struct Result {
    bool done = false;
    std::optional<std::string> text;
  } result;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Result*>(data);
        GError* error = nullptr;
        if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res,
                                                                     &error)) {
          // Only a string result is kept; a null, number or object leaves `text` empty, which
          // callers read as no value yet.
          if (jsc_value_is_string(v)) {
            gchar* t = jsc_value_to_string(v);
            r->text = t;
            g_free(t);
          }
          g_object_unref(v);
        } else {
          std::fprintf(stderr, "page script failed: %s\n", error ? error->message : "?");
          g_clear_error(&error);
        }
        r->done = true;
      },
      &result);
  spin_until([&] { return result.done; });
  return result.text;
}

// Starts the timed call in the page, then polls for its report (the page times itself, so the
// polling adds nothing to the figure).
std::optional<json> page_call(WebKitWebView* view, const char* body, const std::string& path) {
  // Clears the previous report first so a stale one is never taken for this run. The async
  // function is not awaited, so this evaluation returns 'started' at once while the call runs on.
  // The path goes through a JSON dump, giving a valid quoted JS string. A thrown error becomes
  // {error: ...}, which has no "ms", so main reports the run as failed.
  page_value(view, "window.__benchReport = null; (async (path) => { try { window.__benchReport ="
                   " JSON.stringify(await (async () => {" + std::string(body) + "})()); } catch (e)"
                   " { window.__benchReport = JSON.stringify({ error: String(e) }); } })(" +
                   json(path).dump() + "); 'started'");
  std::optional<std::string> report;
  // Each poll is a separate evaluation; while the page still holds null, `page_value` gives
  // nothing and the loop sleeps 20 ms before the next one.
  spin_until([&] {
    report = page_value(view, "window.__benchReport");
    if (!report) std::this_thread::sleep_for(20ms);
    return report.has_value();
  });
  if (!report) return std::nullopt;
  // Parsing without exceptions gives a discarded value on bad text, which contains no "ms" and so
  // fails the run in main.
  return json::parse(*report, nullptr, false);
}

// FNV-1a over the UTF-16 code units, the same sum the page computes.
uint32_t text_hash(const std::string& ascii) {
  // Bytes stand for UTF-16 code units only because a data URL is ASCII; the unsigned multiply
  // wraps at 32 bits as the page's `Math.imul(...) >>> 0` does.
  uint32_t h = 0x811c9dc5u;
  for (unsigned char c : ascii) {
    h ^= c;
    h *= 0x01000193u;
  }
  return h;
}

// The timing stops when the promise resolves, before the hash loop, so hashing a long string adds
// nothing to `ms`.
constexpr const char* PAGE_CALL = R"JS(
  const started = performance.now();
  const url = await window.lumaframe.invoke('read_file_as_data_url', { path: path });
  const ms = performance.now() - started;
  let h = 0x811c9dc5;
  for (let i = 0; i < url.length; i++) { h ^= url.charCodeAt(i); h = Math.imul(h, 0x01000193) >>> 0; }
  return { ms: ms, length: url.length, hash: h };
)JS";

// The back end alone (no page): the answer's JSON text and the seconds it took.
std::pair<std::string, double> back_end_answer(lf::Runtime& runtime, const std::string& path) {
  // Dispatches the command straight to the workers; `future.get()` blocks this thread until
  // `resolve` is called, and the time covers dispatch to answer.
  lf::CommandCall call;
  call.name = "read_file_as_data_url";
  call.args = json{{"path", path}};
  std::promise<lf::Answer> answered;
  auto future = answered.get_future();
  call.resolve = [&](lf::Answer a) { answered.set_value(std::move(a)); };
  const auto start = std::chrono::steady_clock::now();
  lf::dispatch_command(runtime.executor(), call);
  lf::Answer answer = future.get();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!answer.ok) {
    // Any back-end failure ends the whole bench, since the page runs would have nothing to compare
    // against.
    std::fprintf(stderr, "back end failed: %s\n", answer.json.c_str());
    std::exit(1);
  }
  return {std::move(answer.json), s};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // An even count averages the two middle values: {3, 1, 4, 2} sorts to 1, 2, 3, 4 and gives (2 +
  // 3) / 2 = 2.5.
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::stoul(argv[1]) : 30;
  const int runs = argc > 2 ? std::stoi(argv[2]) : 7;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs an X display (run bench/shell_data_url_bench.sh)\n");
    return 2;
  }
  const fs::path scratch = fs::temp_directory_path() / ("lf_shell_bench_" + std::to_string(getpid()));
  fs::create_directories(scratch / "cache");
  // Points the webview's data and cache folders into the scratch folder so runs neither read nor
  // disturb the user's own.
  setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  const fs::path file = scratch / "input.bin";
  {
    // A fixed seed writes the same bytes on every run, so the figures are comparable between runs.
    std::mt19937_64 rng(42);
    std::ofstream out(file, std::ios::binary);
    std::vector<uint64_t> block(1 << 17);
    // Each block is 2^17 values of 8 bytes, 1 MiB, so the loop writes exactly `mib` blocks: 30
    // gives 30 writes and 30 MiB.
    for (size_t written = 0; written < mib << 20; written += block.size() * 8) {
      for (auto& v : block) v = rng();
      out.write(reinterpret_cast<const char*>(block.data()), block.size() * 8);
    }
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 2;
  }

  lf::Runtime runtime(4);
  // The answer is the JSON text of one string; it is parsed to the data URL itself, then two more
  // calls give three back-end timings.
  auto [expected_json, back_end_first] = back_end_answer(runtime, file.string());
  const std::string expected = json::parse(expected_json).get<std::string>();
  const uint32_t expected_hash = text_hash(expected);
  std::vector<double> back_end{back_end_first};
  for (int i = 0; i < 2; ++i) back_end.push_back(back_end_answer(runtime, file.string()).second);

  lf::Bridge bridge;
  bridge.workers = runtime.executor();
  bridge.service_base = "http://127.0.0.1:9";
  WebKitWebContext* context = lf::make_web_context(bridge.service_base);
  WebKitUserContentManager* content = lf::make_bridge_content(bridge);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  lf::attach_bridge_view(bridge, content, view);
  // The view took its own reference when it was built with this manager, so only the local one is
  // dropped.
  g_object_unref(content);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, lf::app_config::START_URL);
  if (!spin_until([&] { return !webkit_web_view_is_loading(view); }, 60s)) {
    std::fprintf(stderr, "the page did not load\n");
    return 1;
  }

  std::printf("file: %zu MiB, data URL: %zu characters, runs: %d\n", mib, expected.size(), runs);
  std::vector<double> page_ms;
  for (int i = 0; i < runs; ++i) {
    const auto got = page_call(view, PAGE_CALL, file.string());
    if (!got || !got->contains("ms")) {
      std::fprintf(stderr, "run %d: no answer in the page (%s)\n", i + 1, got ? got->dump().c_str() : "-");
      return 1;
    }
    // A run counts as identical when both the length and the hash match the back end's data URL.
    const bool same = (*got)["length"].get<size_t>() == expected.size() &&
                      (*got)["hash"].get<uint32_t>() == expected_hash;
    const double ms = (*got)["ms"].get<double>();
    std::printf("run %d: %.0f ms from invoke to the resolved promise, %s\n", i + 1, ms,
                same ? "string identical to the file's data URL" : "STRING DIFFERS");
    if (!same) return 1;
    page_ms.push_back(ms);
  }
  std::printf("page (invoke -> resolved): best %.0f ms, median %.0f ms (target < 1000 ms)\n",
              *std::min_element(page_ms.begin(), page_ms.end()), median(page_ms));
  std::printf("back end alone (read + encode + JSON): best %.0f ms, median %.0f ms\n",
              *std::min_element(back_end.begin(), back_end.end()) * 1000, median(back_end) * 1000);

  gtk_widget_destroy(window);
  g_object_unref(context);
  fs::remove_all(scratch);
  std::fflush(nullptr);
  // `_exit` skips destructors and atexit handlers and does not flush stdio, hence the flush just
  // before it.
  _exit(0);  // the web processes end with the connection; no need to wait for them
}
