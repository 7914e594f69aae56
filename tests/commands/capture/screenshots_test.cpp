// The screenshot capture: its browser command lines, the road without any browser, and the
// browser's own screenshot mode when the DevTools capture cannot run.
#include "capture_test_support.h"
#include "commands/capture/screenshots.h"
#include "platform/failure.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace lf {
namespace {

using test::run_task;
using test::ScopedEnv;
using test::ScratchDir;

// The test below compares the capture's log lines with this list by index, so its eight entries
// and their order must match the order in which the capture tries the candidates.
const char* const browsers[] = {
    "microsoft-edge", "microsoft-edge-stable", "/opt/microsoft/msedge/msedge",
    "google-chrome",  "google-chrome-stable",  "/opt/google/chrome/chrome",
    "chromium",       "chromium-browser",
};

// Splits the captured stderr on newlines and keeps, in their original order, only the lines that
// start with `prefix`; a last line without a newline is still kept.
std::vector<std::string> log_lines(const std::string& log, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(prefix)) lines.push_back(line);
  return lines;
}

// The language code is turned into a regional `--lang` tag placed just before `about:blank`, which
// stays the last argument; the profile folder passed in appears only inside `--user-data-dir`.
TEST(BrowserArguments, DevToolsLaunch) {
  const std::vector<std::string> common = {"--headless=new",
                                           "--disable-gpu",
                                           "--no-first-run",
                                           "--no-default-browser-check",
                                           "--disable-background-networking",
                                           "--mute-audio",
                                           "--hide-scrollbars",
                                           "--user-data-dir=/tmp/lumaframe_cdp_7",
                                           "--remote-debugging-port=0"};
  auto with_lang = common;
  with_lang.push_back("--lang=ko-KR");
  with_lang.push_back("about:blank");
  auto without_lang = common;
  without_lang.push_back("about:blank");
  EXPECT_EQ(devtools_browser_args("/tmp/lumaframe_cdp_7", "ko"), with_lang);
  EXPECT_EQ(devtools_browser_args("/tmp/lumaframe_cdp_7", ""), without_lang);
  // An unknown code such as "xx" gets no switch at all, the same as an empty code; it is not
  // passed through as it stands.
  EXPECT_EQ(devtools_browser_args("/tmp/lumaframe_cdp_7", "xx"), without_lang);
}

// In screenshot mode, "pt" becomes `--lang=pt-BR`, placed after the `--screenshot` target; the
// page address is always the final argument.
TEST(BrowserArguments, ScreenshotMode) {
  const std::vector<std::string> common = {"--headless=new",
                                           "--disable-gpu",
                                           "--hide-scrollbars",
                                           "--no-first-run",
                                           "--no-default-browser-check",
                                           "--disable-background-networking",
                                           "--mute-audio",
                                           "--default-background-color=00000000",
                                           "--virtual-time-budget=6000",
                                           "--window-size=1280,12000",
                                           "--page",
                                           "--screenshot=/s/full_page.png"};
  auto with_lang = common;
  with_lang.insert(with_lang.end(), {"--lang=pt-BR", "https://a.test/"});
  auto without_lang = common;
  without_lang.push_back("https://a.test/");
  EXPECT_EQ(screenshot_mode_args("https://a.test/", "/s/full_page.png", "pt"), with_lang);
  EXPECT_EQ(screenshot_mode_args("https://a.test/", "/s/full_page.png", ""), without_lang);
}

// With no browser reachable, each of the eight candidates fails twice: once through the DevTools
// capture and once in the browser's screenshot mode. That makes sixteen `[screenshot]` lines,
// followed by the install hint as the error.
TEST(Screenshots, WithoutAnyBrowserEveryCandidateFailsTwice) {
  ScratchDir scratch;
  ScopedEnv path("PATH", test::tools_only_path(scratch.path).string());
  // TMPDIR points into the scratch folder, so the shots folder checked at the end is created there
  // and not in the machine's shared temporary folder.
  ScopedEnv tmp("TMPDIR", scratch.path.string());
  testing::internal::CaptureStderr();
  try {
    run_task(capture_screenshots("http://127.0.0.1:9/", "en", 4));
    ADD_FAILURE() << "a capture without browsers succeeded";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "browser screenshot failed \u2014 install Edge or Chrome");
  }
  const std::string log = testing::internal::GetCapturedStderr();
  const auto devtools = log_lines(log, "[screenshot] CDP capture failed via ");
  // This prefix also matches the eight DevTools failure lines, so the screenshot-mode spawn errors
  // sit at indices 8 to 15. That holds only if nothing else is logged with this prefix, as the
  // size check of 16 requires.
  const auto mode = log_lines(log, "[screenshot] ");
  ASSERT_EQ(devtools.size(), 8u) << log;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::string b = browsers[i];
    EXPECT_TRUE(devtools[i].starts_with("[screenshot] CDP capture failed via " + b + ": spawn " +
                                        b + " for CDP: "))
        << devtools[i];
    EXPECT_TRUE(mode[8 + i].starts_with("[screenshot] " + b + " spawn err: ")) << mode[8 + i];
  }
  EXPECT_EQ(mode.size(), 16u) << log;
  // The shots folder is still created even though every browser failed to start.
  EXPECT_TRUE(std::filesystem::is_directory(test::shots_in(scratch.path)));
}

// An address shaped like a browser switch must be refused before any spawn. The refusal is logged
// as a screenshot-mode spawn error for the candidate "chromium", and the capture still ends in a
// Failure.
TEST(Screenshots, AddressThatLooksLikeASwitchNeverReachesABrowser) {
  ScratchDir scratch;
  ScopedEnv path("PATH", test::tools_only_path(scratch.path).string());
  ScopedEnv tmp("TMPDIR", scratch.path.string());
  testing::internal::CaptureStderr();
  EXPECT_THROW(run_task(capture_screenshots("--utility-cmd-prefix=touch /tmp/x", "en", 4)),
               Failure);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[screenshot] chromium spawn err: the address begins with \"-\"\n"),
            std::string::npos)
      << log;
}

TEST(Screenshots, ShotsFolderThatCannotBeMadeIsTheError) {
  ScratchDir scratch;
  std::filesystem::create_directories(test::private_temp_in(scratch.path));
  ::chmod(test::private_temp_in(scratch.path).c_str(), 0700);
  // A plain file takes the shots folder's name inside a private temporary folder set to 0700, so
  // the folder cannot be made. The capture must throw instead of writing anywhere else.
  test::write_text(test::shots_in(scratch.path), "a file where the folder should be");
  ScopedEnv tmp("TMPDIR", scratch.path.string());
  EXPECT_THROW(run_task(capture_screenshots("http://127.0.0.1:9/", "en", 4)), Failure);
}

TEST(Screenshots, ScreenshotModeWhenDevToolsFails) {
  ScratchDir scratch;
  test::LoopbackServer site;
  // A light page, text and a gradient without pictures, so that the browser's screenshot mode
  // stays well inside its 60 s bound on a loaded machine too.
  const std::string page =
      "<!doctype html><html><head><title>Light</title></head><body style=\"margin:0;font:32px "
      "sans-serif\"><h1>A light page</h1><div style=\"height:1800px;background:linear-gradient("
      "#2980b9,#27ae60)\"></div></body></html>";
  site.server.Get("/", [page](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "text/html");
  });
  site.start();
  // The returned folder is put first on PATH. The log checks below show the capture reaches it as
  // "chromium", its DevTools capture fails there, and its screenshot mode succeeds.
  const auto browser = test::screenshot_only_browser(scratch.path);
  ScopedEnv path("PATH", browser.string() + ":" + test::tools_only_path(scratch.path).string());
  ScopedEnv tmp("TMPDIR", scratch.path.string());

  testing::internal::CaptureStderr();
  // The empty language code is why the recorded command line further down carries no `--lang`
  // switch.
  const auto set = run_task(capture_screenshots(site.url("/"), "", 4));
  const std::string log = testing::internal::GetCapturedStderr();

  const auto full_page = test::shots_in(scratch.path) / "full_page.png";
  ASSERT_FALSE(set.screenshot_paths.empty()) << log;
  // Screenshot mode yields the full page at `full_page.png` as the first shot, and no page
  // pictures are collected on this path.
  EXPECT_EQ(set.screenshot_paths[0], full_page.string());
  EXPECT_TRUE(set.picture_paths.empty());
  EXPECT_NE(log.find("[screenshot] CDP capture failed via chromium: "), std::string::npos) << log;
  EXPECT_EQ(log.find("[screenshot] chromium exit "), std::string::npos) << log;
  // The page is shorter than the 12,000-pixel window: the uniform band under it is trimmed.
  EXPECT_NE(log.find("[screenshot] auto-cropped bottom padding: 12000px \u2192 "),
            std::string::npos)
      << log;
  const auto size = test::probe_size(full_page);
  ASSERT_TRUE(size);
  // The window is 1280 pixels wide, so the width survives the trim while the height must fall
  // below the 12,000-pixel window.
  EXPECT_EQ(size->width, 1280);
  EXPECT_LT(size->height, 12000);
  // The trim leaves no file named `cropped.png` behind in the shots folder.
  EXPECT_FALSE(std::filesystem::exists(test::shots_in(scratch.path) / "cropped.png"));

  // The screenshot-mode command line, with no language switch for an empty code.
  std::ifstream calls(scratch.path / "calls.txt");
  // The stub browser appears to write one argument per line and separate its runs with "---". The
  // vector starts with one empty group so that the arguments before the first separator have a
  // place.
  std::vector<std::vector<std::string>> lines(1);
  for (std::string line; std::getline(calls, line);) {
    if (line == "---")
      lines.emplace_back();
    else
      lines.back().push_back(line);
  }
  const auto expected = screenshot_mode_args(site.url("/"), full_page.string(), "");
  // The recorded arguments must equal, exactly once, the command line built by the same function
  // with the same address and target. A changed switch or a second screenshot-mode run makes this
  // fail.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), expected), 1);
}

// The browser's own screenshot has a transparent background: a page of black text with no
// background of its own must be judged, trimmed and kept as it shows in a window, on white.
TEST(Screenshots, ScreenshotModeSeesAPageWithoutBackgroundOnWhite) {
  ScratchDir scratch;
  test::LoopbackServer site;
  std::string page = "<!doctype html><html><head><title>Plain</title></head>"
                     "<body style=\"margin:40px;font:32px sans-serif;color:#000\">";
  // Sixty paragraphs at 32 px make a long page, and the assertion below requires at least two
  // shots from it.
  for (int i = 0; i < 60; ++i)
    page += "<p>Plain black text on no background at all, line " + std::to_string(i) + ".</p>";
  page += "</body></html>";
  site.server.Get("/", [page](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "text/html");
  });
  site.start();
  const auto browser = test::screenshot_only_browser(scratch.path);
  ScopedEnv path("PATH", browser.string() + ":" + test::tools_only_path(scratch.path).string());
  ScopedEnv tmp("TMPDIR", scratch.path.string());

  testing::internal::CaptureStderr();
  ScreenshotSet set;
  // The Failure is caught and reported with its message, so the log is still collected and the
  // size assertion still runs on the empty set.
  try {
    set = run_task(capture_screenshots(site.url("/"), "", 4));
  } catch (const Failure& failure) {
    ADD_FAILURE() << failure.what();
  }
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_GE(set.screenshot_paths.size(), 2u) << log;
  for (const auto& shot : set.screenshot_paths) {
    const std::string raw = test::raw_rgb(shot);
    ASSERT_GE(raw.size(), 3u);
    // The page's margin, top left, is white as in a window; its text is still there.
    EXPECT_EQ(raw.substr(0, 3), std::string(3, '\xff')) << shot;
    // A run of three zero bytes anywhere in the image shows that black text survived the change to
    // a white background.
    EXPECT_NE(raw.find(std::string(3, '\0')), std::string::npos) << shot;
  }
}

}  // namespace
}  // namespace lf
