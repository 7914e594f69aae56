// What choosing the screenshot mode's canvas costs, for a page whose HTML names no scheme.
//   canvas_scheme_bench sheets [COUNT=12] [KIB=120] [RUNS=7]
//       a page linking COUNT generated style sheets of about KIB KiB each (utility and component
//       rules, @media blocks, one sheet importing another, a dark theme under
//       [data-theme="dark"] and under @media (prefers-color-scheme: dark)), served on loopback:
//       style_sheet_scheme (every fetch, the import, the cascade) timed RUNS times
//   canvas_scheme_bench cascade [MIB=4] [RUNS=7]
//       scheme_of_style_sheets alone over one generated sheet of MIB MiB
//   canvas_scheme_bench pixels PNG [RUNS=7]
//       the pixel vote this replaces: ffmpeg's decode of PNG to grey and alpha, and the count
// Prints the best and median wall time.
#include "commands/capture/style_sheet_scheme.h"
#include "platform/process.h"
#include "platform/runtime.h"
#include "support/loopback_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace lf;

// About `bytes` of CSS as a component library writes it.
std::string generated_sheet(std::size_t bytes, int seed) {
  std::string css = "@charset \"utf-8\";\n:root { --brand: #2563eb; --radius: 6px }\n";
  for (int i = 0; css.size() < bytes; ++i) {
    const std::string n = std::to_string(seed * 100000 + i);
    css += ".btn-" + n + " { display: inline-flex; padding: .375rem .75rem; color: #fff; "
           "background: var(--brand); border-radius: var(--radius) }\n";
    css += ".card-" + n + " > .title::after { content: \"}{;\"; background: url(data:image/svg+xml;"
           "utf8,%3Csvg%3E) }\n";
    if (i % 8 == 0)
      css += "@media (min-width: 768px) { .col-md-" + n + " { flex: 0 0 auto; width: 50% } }\n"
             "@media (prefers-color-scheme: dark) { .card-" + n + " { background: #111 } }\n";
    if (i % 64 == 0) css += "/* section " + n + " */\n[data-theme=\"dark\"] .x-" + n + " { color: #eee }\n";
  }
  css += "[data-theme=\"dark\"] { color-scheme: dark }\n"
         "@media (prefers-color-scheme: dark) { :root { color-scheme: dark } }\n";
  return css;
}

template <class F>
void time_runs(const char* what, int runs, F run) {
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%s: best %.1f ms, median %.1f ms (%d runs)\n", what, ms.front(), ms[ms.size() / 2],
              runs);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "sheets";
  auto arg = [&](int i, int fallback) { return argc > i ? std::stoi(argv[i]) : fallback; };
  Runtime runtime(2);
  auto run_on_runtime = [&](auto task) {
    return asio::co_spawn(runtime.task_executor(), std::move(task), asio::use_future).get();
  };
  if (mode == "sheets") {
    const int count = arg(2, 12), kib = arg(3, 120), runs = arg(4, 7);
    test::LoopbackServer site;
    std::size_t total = 0;
    PageStyleSheets page;
    page.root_attributes = {{"lang", "en"}, {"data-theme", "dark"}};
    for (int i = 0; i < count; ++i) {
      std::string css = generated_sheet(static_cast<std::size_t>(kib) * 1024, i);
      if (i == 0) css = "@import url(\"base/reset.css\") layer(reset);\n" + css;
      total += css.size();
      site.server.Get("/css/sheet" + std::to_string(i) + ".css",
                      [css](const httplib::Request&, httplib::Response& res) {
                        res.set_content(css, "text/css");
                      });
      page.sheets.push_back({true, "/css/sheet" + std::to_string(i) + ".css"});
    }
    const std::string reset = generated_sheet(8 * 1024, 99);
    total += reset.size();
    site.server.Get("/css/base/reset.css", [reset](const httplib::Request&, httplib::Response& res) {
      res.set_content(reset, "text/css");
    });
    site.start();
    std::printf("%d linked sheets + 1 import, %zu bytes in all\n", count, total);
    time_runs("style_sheet_scheme", runs, [&] {
      const ColorScheme scheme = run_on_runtime(style_sheet_scheme(site.url("/"), "en", page));
      if (scheme != ColorScheme::dark) std::printf("unexpected: light\n");
    });
  } else if (mode == "cascade") {
    const int mib = arg(2, 4), runs = arg(3, 7);
    const std::vector<StyleSheetText> sheets = {
        {generated_sheet(static_cast<std::size_t>(mib) << 20, 1), std::nullopt}};
    std::printf("one sheet of %zu bytes\n", sheets[0].css.size());
    time_runs("scheme_of_style_sheets", runs, [&] {
      if (scheme_of_style_sheets({{"data-theme", "dark"}}, sheets) != ColorScheme::dark)
        std::printf("unexpected: light\n");
    });
  } else if (mode == "pixels" && argc > 2) {
    const std::string png = argv[2];
    time_runs("pixel vote (ffmpeg ya8 decode + count)", arg(3, 7), [&] {
      const ProcessOutcome run = run_on_runtime(run_process(
          "ffmpeg", {"-v", "error", "-i", png, "-f", "rawvideo", "-pix_fmt", "ya8", "-"}));
      std::size_t light_edges = 0, dark = 0;
      for (std::size_t p = 0; p + 1 < run.out.size(); p += 2) {
        const auto grey = static_cast<unsigned char>(run.out[p]);
        const auto alpha = static_cast<unsigned char>(run.out[p + 1]);
        if (alpha == 0) continue;
        if (grey < 0x80) ++dark;
        else if (alpha < 0xff) ++light_edges;
      }
      if (light_edges + dark == 0) std::printf("(no painted pixels)\n");
    });
  } else {
    std::fprintf(stderr, "usage: canvas_scheme_bench sheets|cascade|pixels PNG ...\n");
    return 2;
  }
  return 0;
}
