// Pages that open JavaScript dialogs (alert, confirm, prompt, beforeunload) are photographed like
// any other by the DevTools browser: real Chromium against loopback pages.
#include "capture_test_support.h"
#include "commands/capture/screenshots.h"
#include "platform/failure.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace lf {
namespace {

using test::run_task;
using test::ScopedEnv;
using test::ScratchDir;

// A page about 3,000 pixels tall whose script runs between its heading and a tall gradient (no
// uniform band for the bottom trim to take): a screenshot of the whole height shows that the page
// went on after the dialog.
// Each dialog the page opens reports, by its own clock, how long it stayed open: a synchronous
// request, so the report is in before the page goes on.
std::string page_with_script(const std::string& script) {
  const std::string timed_dialogs =
      "for (const name of ['alert', 'confirm', 'prompt']) {"
      "  const open = window[name];"
      "  window[name] = (...args) => {"
      "    const opened = performance.now();"
      "    const answer = open.apply(window, args);"
      "    const report = new XMLHttpRequest();"
      "    report.open('POST', '/held', false);"
      "    report.send(String(Math.round(performance.now() - opened)));"
      "    return answer;"
      "  };"
      "}";
  return "<!DOCTYPE html><html><head><meta charset=utf-8><title>Dialogs</title><style>"
         "body{margin:0;font:32px sans-serif}</style></head><body>"
         "<h1>A page with a dialog</h1><script>" + timed_dialogs + script + "</script>"
         "<div style=\"height:2900px;background:linear-gradient(#2980b9,#27ae60)\">after the "
         "dialog</div></body></html>";
}

TEST(PageDialogs, DialogsAreClosedAndThePageIsCaptured) {
  if (!find_on_path("chromium") && !fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no Chromium";
  struct Case {
    const char* kind;
    const char* script;
    const char* closed;  // the log line, when a dialog opens at all
  };
  const Case cases[] = {
      {"alert", "alert('Welcome!');", "alert"},
      {"confirm", "document.title = String(confirm('Accept the cookies?'));", "confirm"},
      {"prompt", "document.title = String(prompt('Your name?', 'guest'));", "prompt"},
      {"beforeunload",
       "addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = 'stay'; });",
       nullptr},
      {"alert while scrolling", "addEventListener('scroll', () => alert('scrolled'), {once: true});",
       "alert"},
  };
  for (const Case& c : cases) {
    ScratchDir scratch;
    std::mutex held_lock;  // before the server, whose handler uses them
    std::vector<long> held_ms;
    test::LoopbackServer site;
    const std::string html = page_with_script(c.script);
    site.server.Get("/", [&html](const httplib::Request&, httplib::Response& res) {
      res.set_content(html, "text/html");
    });
    site.server.Post("/held", [&](const httplib::Request& req, httplib::Response&) {
      const std::lock_guard lock(held_lock);
      held_ms.push_back(std::stol(req.body));
    });
    site.start();
    ScopedEnv path("PATH", test::browser_path());
    ScopedEnv tmp("TMPDIR", scratch.path.string());

    testing::internal::CaptureStderr();
    std::optional<ScreenshotSet> set;
    std::string error;
    try {
      set = run_task(capture_screenshots(site.url("/"), "en", 4));
    } catch (const Failure& failure) {
      error = failure.what();
    }
    const std::string log = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(set) << c.kind << ": " << error << "\n" << log;
    EXPECT_NE(log.find("[screenshot] CDP capture succeeded via chromium"), std::string::npos)
        << c.kind << "\n" << log;
    if (c.closed) {
      EXPECT_NE(log.find(std::string("[cdp] closed a JavaScript ") + c.closed + " dialog"),
                std::string::npos)
          << c.kind << "\n" << log;
    }
    const auto size = test::probe_size(shots_dir() / "full_page.png");
    ASSERT_TRUE(size) << c.kind;
    EXPECT_GT(size->height, 2500) << c.kind;  // the bottom trim may take the gradient's last rows
    // A page held by its dialog used to wait out the load wait's 15 s, then a command's time-out,
    // and end in screenshot mode or placeholder frames: the dialog is answered as it opens.
    const std::lock_guard lock(held_lock);
    if (c.closed) {
      ASSERT_EQ(held_ms.size(), 1u) << c.kind;
      EXPECT_LT(held_ms[0], 15000) << c.kind;
    } else {
      EXPECT_TRUE(held_ms.empty()) << c.kind;
    }
  }
}

}  // namespace
}  // namespace lf
