/*
 * Exercises cdp_capture_full_page against a scripted DevTools peer and, when Chromium is
 * installed, against a real browser loading a tall loopback page. FakeBrowser writes a
 * DevToolsActivePort file into a scratch profile; the file names a loopback HTTP server whose
 * /json/new hands back a WebSocket URL on a second server. That second server records each command
 * text under a mutex and replies through a replaceable answer function. page_answer scripts the
 * page by matching the exact expression text of each Runtime.evaluate, with call counters shared
 * across copies. Each test then checks the captured stderr log, the written file, and the exact
 * order and parameters of the commands sent.
 */
#include "cdp/full_page_capture.h"

#include "support/loopback_server.h"
#include "support/test_env.h"
#include "ws_test_server.h"

#include "platform/base64.h"
#include "platform/files.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <mutex>

namespace lf::test {
namespace {

using nlohmann::json;

// page_answer matches this by exact string equality, so it must equal the text the capture sends;
// any other text falls through to the key-images answer.
const std::string HEIGHT_EXPRESSION =
    "Math.max(document.body.scrollHeight, document.documentElement.scrollHeight)";
const std::string DOM_COUNT_EXPRESSION = "document.querySelectorAll('*').length";

// Builds a Runtime.evaluate reply carrying `value`; the type text is arbitrary here, and only the
// value changes between tests.
json evaluated(const json& value) { return json{{"result", {{"type", "x"}, {"value", value}}}}; }

// A browser stand-in speaking the DevTools protocol: a port file, an HTTP /json/new that points at
// a scripted WebSocket peer, and that peer answering every command through `answer`. A result
// holding "__error" is sent back as that command's error. Page.navigate is followed by the load
// event.
struct FakeBrowser {
  using Answer = std::function<json(const std::string& method, const json& params)>;

  // Scratch folder standing for the browser profile; the capture is pointed at it and finds the
  // port file written in the constructor.
  ScratchDir profile;
  // Guards command_texts, which serve appends to from the WebSocket server's thread while the test
  // thread reads it.
  std::mutex mutex;
  std::vector<std::string> command_texts;
  // Read by serve for each command, so a test may replace it after construction as long as it does
  // so before the capture starts.
  Answer answer;
  // Declared after answer, mutex and command_texts so they are already built when this server
  // starts calling serve, and destroyed only after it.
  WsTestServer ws;
  LoopbackServer http;

  explicit FakeBrowser(Answer a)
      : answer(std::move(a)), ws([this](tcp::socket& s) { serve(s); }) {
    // Every /json/new request gets the same page id and this URL, so a capture always talks to the
    // one scripted peer.
    const std::string ws_url =
        "ws://127.0.0.1:" + std::to_string(ws.port()) + "/devtools/page/FAKE";
    // ws_url is captured by value because the handler runs after the constructor has returned.
    http.server.Put("/json/new", [ws_url](const httplib::Request&, httplib::Response& response) {
      response.set_content(json{{"id", "FAKE"}, {"webSocketDebuggerUrl", ws_url}}.dump(),
                           "application/json");
    });
    http.start();
    // The file holds the HTTP port on its first line and a browser path on its second; the port is
    // how the capture finds /json/new.
    write_file_bytes(profile.path / "DevToolsActivePort",
                     std::to_string(http.port) + "\n/devtools/browser/FAKE");
  }

  void serve(tcp::socket& s) {
    accept_upgrade(s);
    // One connection serves every command in turn; each reply carries the command's own id so the
    // client can pair them.
    for (;;) {
      const std::string text = read_client_frame(s).payload;
      {
        std::lock_guard lock(mutex);
        // The raw text is kept before parsing so tests can compare exact serialized commands, key
        // order included.
        command_texts.push_back(text);
      }
      const json command = json::parse(text);
      const std::string method = command["method"];
      const json result = answer(method, command["params"]);
      json reply = {{"id", command["id"]}};
      // A result object with an "__error" key becomes the protocol error member instead:
      // {"__error":{"message":"Cannot navigate"}} is sent as {"id":n,"error":{"message":"Cannot
      // navigate"}}.
      if (result.is_object() && result.contains("__error"))
        reply["error"] = result["__error"];
      else
        reply["result"] = result;
      write_all(s, text_frame(reply.dump()));
      // The load event is written after the navigate reply, also when that reply is an error, so a
      // capture waiting for the load sees it second.
      if (method == "Page.navigate")
        write_all(s, text_frame(R"({"method":"Page.loadEventFired","params":{"timestamp":1}})"));
    }
  }

  // Parses a snapshot of the recorded texts under the lock, so the result does not change if more
  // commands arrive later.
  std::vector<json> commands() {
    std::lock_guard lock(mutex);
    std::vector<json> parsed;
    for (const std::string& text : command_texts) parsed.push_back(json::parse(text));
    return parsed;
  }
};

// Bytes that must come back unchanged in the output file, showing that the capture writes the
// decoded screenshot as is.
const std::string FAKE_PNG = std::string("\x89PNG\r\n\x1a\n", 8) + "not really a picture";

// Answers the capture's own evaluations; `heights` are given in turn (the last one repeats).
FakeBrowser::Answer page_answer(std::vector<std::uint32_t> heights, json key_images,
                                std::vector<std::uint64_t> dom_counts = {7}) {
  // The counters live behind shared pointers because the returned lambda is not mutable and is
  // copied into std::function and into wrapping answers; every copy then advances the same count.
  auto height_calls = std::make_shared<std::size_t>(0);
  auto dom_calls = std::make_shared<std::size_t>(0);
  return [=](const std::string& method, const json& params) -> json {
    if (method == "Page.captureScreenshot") return json{{"data", base64_encode(FAKE_PNG)}};
    if (method != "Runtime.evaluate") return json::object();
    const std::string expression = params["expression"];
    if (expression == HEIGHT_EXPRESSION)
      return evaluated(heights[std::min(heights.size() - 1, (*height_calls)++)]);
    if (expression == DOM_COUNT_EXPRESSION)
      return evaluated(dom_counts[std::min(dom_counts.size() - 1, (*dom_calls)++)]);
    // The scroll position always reads 0, so any scroll to a nonzero y looks to the capture as if
    // it had no effect.
    if (expression == "window.scrollY") return evaluated(0);
    if (expression.starts_with("window.scrollTo(")) return json{{"result", {{"type", "undefined"}}}};
    // Any expression mentioning content-visibility gets 3, whatever it asks.
    if (expression.find("content-visibility") != std::string::npos) return evaluated(3);
    // Every other expression is taken to be the key-images query, answered with `key_images`
    // exactly as given, whether a list, a number or a string of JSON text.
    return evaluated(key_images);
  };
}

std::vector<std::string> methods_of(const std::vector<json>& commands) {
  std::vector<std::string> methods;
  for (const json& c : commands) methods.push_back(c["method"]);
  return methods;
}

std::vector<std::string> expressions_of(const std::vector<json>& commands) {
  std::vector<std::string> expressions;
  for (const json& c : commands)
    if (c["method"] == "Runtime.evaluate") expressions.push_back(c["params"]["expression"]);
  return expressions;
}

// A height of 0 gives no scroll steps and a capture as tall as the viewport. The language "xx"
// adds no language commands, so device metrics come first. The number 5 given as key images yields
// an empty list.
TEST(FullPageCapture, AnEmptyPageWithAnUnknownLanguage) {
  FakeBrowser browser(page_answer({0}, json(5)));
  ScratchDir out;
  const fs::path png = out.path / "full_page.png";
  testing::internal::CaptureStderr();
  const std::vector<std::string> pictures =
      run_task(cdp_capture_full_page(browser.profile.path, "http://example.test/page", png, "xx",
                                     1280, 900));
  const std::string log = testing::internal::GetCapturedStderr();

  EXPECT_TRUE(pictures.empty());
  EXPECT_EQ(read_file_bytes(png), FAKE_PNG);
  EXPECT_EQ(log,
            "[cdp] lazy-load scroll: 0 steps, height 0 -> 0, DOM nodes 7 -> 7\n"
            "[cdp] captured 1280x900 via Page.captureScreenshot(captureBeyondViewport) at viewport "
            "1280x900\n"
            "[cdp] key page images found: 0\n");

  const std::vector<json> commands = browser.commands();
  ASSERT_FALSE(commands.empty());
  // The exact text pins the id, the key order, mobile false and a scale factor of 1.
  EXPECT_EQ(browser.command_texts[0],
            R"({"id":1,"method":"Emulation.setDeviceMetricsOverride","params":{"deviceScaleFactor":1,"height":900,"mobile":false,"width":1280}})");
  const std::vector<std::string> expected_methods = {
      "Emulation.setDeviceMetricsOverride", "Page.enable",      "Page.navigate",
      "Runtime.evaluate",                   "Runtime.evaluate", "Runtime.evaluate",
      "Runtime.evaluate",                   "Runtime.evaluate", "Runtime.evaluate",
      "Page.captureScreenshot",             "Runtime.evaluate"};
  EXPECT_EQ(methods_of(commands), expected_methods);
  EXPECT_EQ(commands[2]["params"], json({{"url", "http://example.test/page"}}));
  // Ids run from 1 upward in the order the commands are sent, with no gaps.
  for (std::size_t i = 0; i < commands.size(); ++i) EXPECT_EQ(commands[i]["id"], i + 1);
  // Index 9 is the screenshot in the expected method list; the single Runtime.evaluate after it is
  // the key-images query.
  const json screenshot = commands[9]["params"];
  EXPECT_EQ(screenshot.dump(),
            R"({"captureBeyondViewport":true,"clip":{"height":900,"scale":1,"width":1280,"x":0,"y":0},"format":"png","fromSurface":true})");
}

// The language "de" expands to an Accept-Language header and a de-DE locale; a refused locale
// override does not end the capture.
TEST(FullPageCapture, LanguageScrollingHeightCapAndKeyPictures) {
  // The page measures 2000 while scrolled (three passes), then 50,000 when the capture height is
  // taken; its scroll position never moves.
  FakeBrowser browser(page_answer({2000, 2000, 2000, 2000, 50000},
                                  json(R"(["https://a.example/x.png","https://b.example/y.jpg"])"),
                                  {10, 25}));
  // The original answer is copied out before being wrapped; the replacement is in place before the
  // capture connects, so serve only ever calls the wrapped one.
  const auto base_answer = browser.answer;
  browser.answer = [base_answer](const std::string& method, const json& params) -> json {
    // This error object is sent back as the command's protocol error, yet the log and the returned
    // pictures show the capture carrying on.
    if (method == "Emulation.setLocaleOverride")
      return json{{"__error", {{"code", -32000}, {"message", "refused"}}}};
    return base_answer(method, params);
  };
  ScratchDir out;
  const fs::path png = out.path / "shot.png";
  testing::internal::CaptureStderr();
  const std::vector<std::string> pictures =
      run_task(cdp_capture_full_page(browser.profile.path, "http://example.test/", png, "de",
                                     1280, 900));
  const std::string log = testing::internal::GetCapturedStderr();

  EXPECT_EQ(pictures, (std::vector<std::string>{"https://a.example/x.png", "https://b.example/y.jpg"}));
  EXPECT_EQ(read_file_bytes(png), FAKE_PNG);
  EXPECT_EQ(log,
            "[cdp] window.scrollTo had no effect (asked for y=900, scrollY stayed 0) \u2014 page may "
            "use a custom scroll container, lazy sections below the fold might not trigger\n"
            "[cdp] lazy-load scroll: 3 steps, height 2000 -> 2000, DOM nodes 10 -> 25\n"
            "[cdp] captured 1280x30000 via Page.captureScreenshot(captureBeyondViewport) at "
            "viewport 1280x900\n"
            "[cdp] key page images found: 2\n");

  const std::vector<json> commands = browser.commands();
  ASSERT_GE(commands.size(), 5u);
  // Index 0 is the device metrics override; the three language commands follow it, before
  // Page.enable.
  EXPECT_EQ(browser.command_texts[1], R"({"id":2,"method":"Network.enable","params":{}})");
  EXPECT_EQ(browser.command_texts[2],
            R"({"id":3,"method":"Network.setExtraHTTPHeaders","params":{"headers":{"Accept-Language":"de-DE,de;q=0.9,en;q=0.8"}}})");
  EXPECT_EQ(browser.command_texts[3],
            R"({"id":4,"method":"Emulation.setLocaleOverride","params":{"locale":"de-DE"}})");
  EXPECT_EQ(commands[4]["method"], "Page.enable");

  const std::vector<std::string> expressions = expressions_of(commands);
  // With height 2000 and a 900 viewport the passes scroll to 0, 900 and 1800, since the next step,
  // 2700, lies past the page; the final scroll back to 0 precedes the screenshot.
  const std::vector<std::string> scrolls = {"window.scrollTo(0, 0)", "window.scrollTo(0, 900)",
                                            "window.scrollTo(0, 1800)", "window.scrollTo(0, 0)"};
  std::vector<std::string> seen_scrolls;
  for (const std::string& e : expressions)
    if (e.starts_with("window.scrollTo(")) seen_scrolls.push_back(e);
  EXPECT_EQ(seen_scrolls, scrolls);
  // The screenshot is second to last because the key-images evaluation follows it.
  const json& screenshot = commands[commands.size() - 2];
  EXPECT_EQ(screenshot["method"], "Page.captureScreenshot");
  // The page reports 50,000 at capture time, and the clip height is held at 30000.
  EXPECT_EQ(screenshot["params"]["clip"]["height"], 30000);
}

// Four key-image answers that are not a list of texts: plain text, a JSON list of numbers, a JSON
// object, and null. Each must give no pictures while the file is still written, and the empty
// language adds no language commands.
TEST(FullPageCapture, KeyPictureValuesThatAreNotAListOfTextsGiveNone) {
  for (const json& value : {json("not json"), json("[1,2]"), json("{\"a\":1}"), json(nullptr)}) {
    FakeBrowser browser(page_answer({500}, value));
    ScratchDir out;
    testing::internal::CaptureStderr();
    const auto pictures = run_task(cdp_capture_full_page(browser.profile.path, "http://x.test/",
                                                         out.path / "p.png", "", 1280, 900));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(pictures.empty()) << value.dump();
    EXPECT_TRUE(fs::exists(out.path / "p.png"));
    // A page 500 high: one pass, to y = 0, and a capture as high as the viewport.
    const std::vector<json> commands = browser.commands();
    std::vector<std::string> scrolls;
    for (const std::string& e : expressions_of(commands))
      if (e.starts_with("window.scrollTo(")) scrolls.push_back(e);
    EXPECT_EQ(scrolls, (std::vector<std::string>{"window.scrollTo(0, 0)", "window.scrollTo(0, 0)"}));
    EXPECT_EQ(commands[commands.size() - 2]["params"]["clip"]["height"], 900);
  }
}

// Height read n is 1000 + 2000n, so the page never stops growing; passes stop at 40, and the
// logged end height 81000 is read number 40.
TEST(FullPageCapture, AGrowingPageStopsAfterFortyPasses) {
  std::vector<std::uint32_t> heights;
  for (std::uint32_t i = 0; i < 60; ++i) heights.push_back(1000 + 2000 * i);
  FakeBrowser browser(page_answer(heights, json("[]")));
  ScratchDir out;
  testing::internal::CaptureStderr();
  run_task(cdp_capture_full_page(browser.profile.path, "http://x.test/", out.path / "p.png", "",
                                 1280, 900));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[cdp] lazy-load scroll: 40 steps, height 1000 -> 81000, DOM nodes 7 -> 7\n"),
            std::string::npos)
      << log;
  std::vector<std::string> scrolls;
  for (const std::string& e : expressions_of(browser.commands()))
    if (e.starts_with("window.scrollTo(")) scrolls.push_back(e);
  ASSERT_EQ(scrolls.size(), 41u);
  // Pass k scrolls to 900k, so the fortieth pass, index 39, goes to 39 × 900 = 35100; index 40 is
  // the return to the top.
  EXPECT_EQ(scrolls[39], "window.scrollTo(0, 35100)");
  EXPECT_EQ(scrolls[40], "window.scrollTo(0, 0)");
}

// The navigate error reaches the caller as a Failure whose text embeds the error object's compact
// JSON, and the old file contents stay in place.
TEST(FullPageCapture, ANavigationErrorEndsTheCaptureAndLeavesTheFileAlone) {
  FakeBrowser browser([](const std::string& method, const json&) -> json {
    if (method == "Page.navigate") return json{{"__error", {{"message", "Cannot navigate"}}}};
    return json::object();
  });
  ScratchDir out;
  const fs::path png = out.path / "full_page.png";
  write_file_bytes(png, "old");
  std::string error;
  try {
    run_task(cdp_capture_full_page(browser.profile.path, "http://x.test/", png, "en", 1280, 900));
  } catch (const Failure& failure) {
    error = failure.what();
  }
  EXPECT_EQ(error, R"(CDP error for Page.navigate: {"message":"Cannot navigate"})");
  EXPECT_EQ(read_file_bytes(png), "old");
}

// Each case swaps only the screenshot answer, so the failure comes from handling that answer or
// from writing the file. Only the prefix of the error is compared, since the rest comes from the
// decoder or the system.
TEST(FullPageCapture, BadScreenshotDataAndUnwritableOutput) {
  struct Case {
    json screenshot_result;
    bool writable;
    std::string error;
  };
  // Missing data and non-text data give the same error, and the next four cases are base64
  // malformed by their characters or their padding. The last case decodes fine, but its folder
  // does not exist.
  const std::vector<Case> cases = {
      {json::object(), true, "Page.captureScreenshot response missing 'data'"},
      {json{{"data", 12}}, true, "Page.captureScreenshot response missing 'data'"},
      {json{{"data", "***"}}, true, "base64 decode screenshot: "},
      {json{{"data", "QQ"}}, true, "base64 decode screenshot: "},
      {json{{"data", "QQ="}}, true, "base64 decode screenshot: "},
      {json{{"data", "QUJD=="}}, true, "base64 decode screenshot: "},
      {json{{"data", base64_encode("png")}}, false, "write full_page.png: "},
  };
  for (const Case& c : cases) {
    const auto base = page_answer({100}, json("[]"));
    // The lambda takes c and base by reference; both outlive the browser, which is destroyed at
    // the end of each iteration.
    FakeBrowser browser([&](const std::string& method, const json& params) -> json {
      if (method == "Page.captureScreenshot") return c.screenshot_result;
      return base(method, params);
    });
    ScratchDir out;
    const fs::path png = c.writable ? out.path / "a.png" : out.path / "missing" / "a.png";
    std::string error;
    testing::internal::CaptureStderr();
    try {
      run_task(cdp_capture_full_page(browser.profile.path, "http://x.test/", png, "", 1280, 900));
    } catch (const Failure& failure) {
      error = failure.what();
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.screenshot_result.dump();
  }
}

// ---------------------------------------------------------------------------------------------
// Real Chromium against a tall loopback page.

const char* const TALL_PAGE = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>Tall page</title>
<style>
  body { margin: 0; font: 24px sans-serif; }
  .band { height: 700px; }
  #backdrop { width: 1000px; height: 400px; background-image: url("/backdrop.png"); }
</style></head>
<body>
  <div class="band" style="background:#c0392b">first band</div>
  <img src="/photo.svg" alt="photo">
  <img src="/icon.svg" alt="icon">
  <div id="backdrop"></div>
  <div class="band" style="background:#27ae60">second band</div>
  <div class="band" style="background:#2980b9">third band</div>
  <div class="band" style="background:#8e44ad">fourth band</div>
</body></html>)HTML";

// Served as the backdrop's image bytes.
const char* const ONE_PIXEL_PNG =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

// An SVG with the given intrinsic width and height, filled grey, so the page's pictures have known
// sizes.
std::string svg_of(int width, int height) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) + "\"><rect width=\"100%\" height=\"100%\" " +
         "fill=\"#888\"/></svg>";
}

// Reads four bytes at `offset` as an unsigned big-endian number; in a PNG the IHDR chunk puts the
// width at offset 16 and the height at 20.
std::uint32_t big_endian_at(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

// Runs only where /usr/bin/chromium exists; the page is several 700-pixel bands tall, so it
// outgrows the 900 viewport.
TEST(FullPageCaptureChromium, CapturesATallPageAndListsItsLargestPictures) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "Chromium is not installed";
  LoopbackServer site;
  site.server.Get("/", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(TALL_PAGE, "text/html");
  });
  site.server.Get("/photo.svg", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(svg_of(800, 600), "image/svg+xml");
  });
  site.server.Get("/icon.svg", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(svg_of(100, 100), "image/svg+xml");
  });
  site.server.Get("/backdrop.png", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(*base64_decode(ONE_PIXEL_PNG), "image/png");
  });
  site.start();
  const std::string base = "http://127.0.0.1:" + std::to_string(site.port);

  ScratchDir profile;
  ScratchDir out;
  const fs::path png = out.path / "full_page.png";
  const std::string program = running_as_root()
                                  ? (stand_ins_dir() / "root-browser" / "chromium").string()
                                  : std::string("/usr/bin/chromium");
  // With --remote-debugging-port=0 Chromium picks a free port and records it in DevToolsActivePort
  // under the user data folder, the same folder the capture is given.
  ChildProcess chromium = ChildProcess::start(
      program,
      {"--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
       "--user-data-dir=" + profile.path.string(), "--remote-debugging-port=0", "about:blank"},
      Output::discard);

  // The capture's Failure is kept as text rather than let through, so Chromium is stopped and
  // reaped before the assertions run.
  std::vector<std::string> pictures;
  std::string error;
  try {
    pictures = run_task(cdp_capture_full_page(profile.path, base + "/", png, "en", 1280, 900));
  } catch (const Failure& failure) {
    error = failure.what();
  }
  chromium.kill();
  run_task(chromium.wait());

  ASSERT_EQ(error, "");
  const std::string bytes = read_file_bytes(png);
  ASSERT_GT(bytes.size(), 24u);
  // A PNG starts with its eight-byte signature, then the IHDR chunk's length and type, so the type
  // sits at offset 12.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  // The width equals the 1280 viewport, and the height lies above the 900 viewport and within the
  // 30000 cap.
  EXPECT_EQ(big_endian_at(bytes, 16), 1280u);
  EXPECT_GT(big_endian_at(bytes, 20), 900u);
  EXPECT_LE(big_endian_at(bytes, 20), 30000u);
  // The 800 × 600 picture outscores the 1000 × 400 backdrop; the 100 × 100 icon is too small.
  EXPECT_EQ(pictures, (std::vector<std::string>{base + "/photo.svg", base + "/backdrop.png"}));
}

}  // namespace
}  // namespace lf::test
