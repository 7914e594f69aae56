// The whole full-page capture against playwright-core's full-page screenshot of the same page in
// the same Chromium, in pairs. A tall test page (SCREENS viewports of text and lazily loaded
// pictures) is served on 127.0.0.1. Each pair runs:
//   ours: Chromium started with the capture's own argument list; once its DevTools port file is
//         written, cdp_capture_full_page runs to the end (load, scrolling, screenshot, pictures).
//         The fixed pauses the capture prescribes (1.5 s after the load, 700 ms per scroll step,
//         400 ms and 300 ms before the screenshot) are subtracted; the steps are counted from the
//         capture's own "lazy-load scroll" line.
//   playwright: bench/playwright_fullpage.js (launch, new page 1280 x 900, goto, full-page shot).
// Ratios: ours minus pauses over playwright's page work (new page + goto + screenshot), and the
// same with each side's browser start included.
// playwright-core's screenshot does not scroll, so on the lazy page its picture lacks the pictures
// below the first screens; the "eager" page loads every picture at once for a like-for-like shot.
//   cdp_capture_bench [PAIRS=5] [SCREENS=9] [lazy|eager] [KEEP_DIR]   (KEEP_DIR: the last PNGs)
#include "cdp/full_page_capture.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/loopback_server.h"
#include "support/test_env.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t WIDTH = 1280;
constexpr std::uint32_t HEIGHT = 900;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

std::string tall_page(int screens, bool lazy) {
  std::string html =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Bench page</title>"
      "<style>body{margin:0;font:18px/1.5 sans-serif}section{height:860px;padding:20px 60px;"
      "box-sizing:border-box;border-bottom:1px solid #ccc}section:nth-child(odd){background:#f4f6fa}"
      "img{display:block;width:900px;height:540px;margin-top:12px}</style></head><body>";
  for (int i = 0; i < screens; ++i) {
    html += "<section><h2>Section " + std::to_string(i + 1) + "</h2><p>";
    for (int k = 0; k < 6; ++k)
      html += "Lumaframe turns a web page into a narrated video; this paragraph stands in for "
              "the copy of a product page. ";
    html += std::string("</p><img loading=\"") + (lazy ? "lazy" : "eager") + "\" alt=\"picture " +
            std::to_string(i + 1) + "\" src=\"/img/" +
            std::to_string(i + 1) + ".svg\" width=\"900\" height=\"540\"></section>";
  }
  html += "</body></html>";
  return html;
}

std::string picture(const std::string& number) {
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"900\" height=\"540\">"
      "<defs><linearGradient id=\"g\" x1=\"0\" x2=\"1\"><stop offset=\"0\" stop-color=\"#2a6\"/>"
      "<stop offset=\"1\" stop-color=\"#36c\"/></linearGradient></defs>"
      "<rect width=\"900\" height=\"540\" fill=\"url(#g)\"/>";
  for (int i = 0; i < 40; ++i)
    svg += "<circle cx=\"" + std::to_string(20 + i * 22) + "\" cy=\"" +
           std::to_string(270 + (i % 7) * 30 - 90) + "\" r=\"" + std::to_string(8 + i % 9) +
           "\" fill=\"#fff\" opacity=\"0.4\"/>";
  svg += "<text x=\"40\" y=\"80\" font-size=\"48\" fill=\"#fff\">Picture " + number + "</text></svg>";
  return svg;
}

bool port_file_ready(const fs::path& profile) {
  std::ifstream in(profile / "DevToolsActivePort");
  std::string first, second;
  return std::getline(in, first) && std::getline(in, second) && !first.empty();
}

// Standard error of this process goes to a file while `run` runs, so that the capture's own lines
// can be read back; they are passed on afterwards.
template <class F>
std::string with_stderr_captured(const fs::path& file, F run) {
  std::fflush(stderr);
  const int saved = dup(2);
  const int target = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(target, 2);
  close(target);
  try {
    run();
  } catch (...) {
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    throw;
  }
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  std::fputs(text.str().c_str(), stderr);
  return text.str();
}

int scroll_steps(const std::string& log) {
  const std::string marker = "[cdp] lazy-load scroll: ";
  const std::size_t at = log.find(marker);
  return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + marker.size());
}

struct OursRun {
  double launch_ms = 0;   // spawn to a written port file
  double capture_ms = 0;  // cdp_capture_full_page
  int steps = 0;
  double pauses_ms = 0;
  std::size_t pictures = 0;
  std::string error;
};

OursRun run_ours(const std::string& url, const fs::path& out_png, const fs::path& log_file) {
  OursRun run;
  lf::test::ScratchDir profile;
  const std::string program = lf::test::running_as_root()
                                  ? (lf::test::stand_ins_dir() / "root-browser" / "chromium").string()
                                  : std::string("/usr/bin/chromium");
  const auto spawned = Clock::now();
  lf::ChildProcess browser = lf::ChildProcess::start(
      program,
      {"--headless=new", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
       "--disable-background-networking", "--mute-audio", "--hide-scrollbars",
       "--user-data-dir=" + profile.path.string(), "--remote-debugging-port=0", "--lang=en-US",
       "about:blank"},
      lf::Output::discard);
  while (!port_file_ready(profile.path) && Clock::now() - spawned < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto ready = Clock::now();
  run.launch_ms = ms_between(spawned, ready);

  const std::string log = with_stderr_captured(log_file, [&] {
    try {
      run.pictures =
          lf::test::run_task(lf::cdp_capture_full_page(profile.path, url, out_png, "en", WIDTH, HEIGHT))
              .size();
    } catch (const std::exception& e) {
      run.error = e.what();
    }
  });
  run.capture_ms = ms_between(ready, Clock::now());
  browser.kill();
  lf::test::run_task(browser.wait());

  run.steps = scroll_steps(log);
  run.pauses_ms = 1500.0 + 700.0 * std::max(run.steps, 0) + 400.0 + 300.0;
  return run;
}

struct PlaywrightRun {
  double launch_ms = 0;
  double page_ms = 0;  // total minus launch: new page, goto, screenshot
  double goto_ms = 0;
  double screenshot_ms = 0;
  std::string error;
};

PlaywrightRun run_playwright(const std::string& url, const fs::path& out_png) {
  PlaywrightRun run;
  const fs::path script = fs::path(LUMAFRAME_SOURCE_DIR) / "bench" / "playwright_fullpage.js";
  lf::ProcessOptions options;
  options.time_limit = std::chrono::seconds(120);
  lf::ProcessOutcome outcome = lf::test::run_task(
      lf::run_process("node", {script.string(), url, out_png.string()}, options));
  if (!outcome.succeeded()) {
    run.error = outcome.status_text() + ": " + outcome.err;
    return run;
  }
  const nlohmann::json figures = nlohmann::json::parse(outcome.out);
  run.launch_ms = figures["launch_ms"];
  run.goto_ms = figures["goto_ms"];
  run.screenshot_ms = figures["screenshot_ms"];
  run.page_ms = figures["total_ms"].get<double>() - run.launch_ms;
  return run;
}

std::uint32_t png_height(const fs::path& png) {
  const std::string bytes = lf::read_file_bytes(png);
  if (bytes.size() < 24) return 0;
  std::uint32_t value = 0;
  for (int i = 20; i < 24; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

void summary(const char* what, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::printf("%s: best %.3f, median %.3f, worst %.3f\n", what, values.front(),
              values[values.size() / 2], values.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::stoi(argv[1]) : 5;
  const int screens = argc > 2 ? std::stoi(argv[2]) : 9;
  const bool lazy = argc <= 3 || std::string(argv[3]) != "eager";

  lf::test::LoopbackServer site;
  const std::string page = tall_page(screens, lazy);
  site.server.Get("/", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(page, "text/html");
  });
  site.server.Get(R"(/img/(\d+)\.svg)", [](const httplib::Request& q, httplib::Response& r) {
    r.set_content(picture(q.matches[1]), "image/svg+xml");
  });
  site.start();
  const std::string url = site.url("/");

  lf::test::ScratchDir scratch;
  const fs::path out_dir = argc > 4 ? fs::path(argv[4]) : scratch.path;
  fs::create_directories(out_dir);
  std::vector<double> ratio_page, ratio_with_launch, ours_net, pw_page;
  std::printf("page: %s, %d screens of %u px, %s pictures, viewport %ux%u\n", url.c_str(), screens,
              HEIGHT, lazy ? "lazy" : "eager", WIDTH, HEIGHT);
  for (int i = 0; i < pairs; ++i) {
    const OursRun ours = run_ours(url, out_dir / "ours.png", out_dir / "stderr.txt");
    const PlaywrightRun pw = run_playwright(url, out_dir / "playwright.png");
    if (!ours.error.empty() || !pw.error.empty() || ours.steps < 0) {
      std::fprintf(stderr, "pair %d failed: ours '%s', playwright '%s'\n", i + 1,
                   ours.error.c_str(), pw.error.c_str());
      return 1;
    }
    const double net = ours.capture_ms - ours.pauses_ms;
    std::printf(
        "pair %d: ours launch %.0f ms, capture %.0f ms, %d steps, pauses %.0f ms, net %.0f ms "
        "(png %u px high, %zu pictures) | playwright launch %.0f ms, page %.0f ms (goto %.0f, "
        "screenshot %.0f; png %u px high) | ratio %.3f, with launch %.3f\n",
        i + 1, ours.launch_ms, ours.capture_ms, ours.steps, ours.pauses_ms, net,
        png_height(out_dir / "ours.png"), ours.pictures, pw.launch_ms, pw.page_ms, pw.goto_ms,
        pw.screenshot_ms, png_height(out_dir / "playwright.png"), net / pw.page_ms,
        (ours.launch_ms + net) / (pw.launch_ms + pw.page_ms));
    std::fflush(stdout);
    ours_net.push_back(net);
    pw_page.push_back(pw.page_ms);
    ratio_page.push_back(net / pw.page_ms);
    ratio_with_launch.push_back((ours.launch_ms + net) / (pw.launch_ms + pw.page_ms));
  }
  summary("ours minus pauses (ms)", ours_net);
  summary("playwright page work (ms)", pw_page);
  summary("ratio", ratio_page);
  summary("ratio with browser start", ratio_with_launch);
  return 0;
}
