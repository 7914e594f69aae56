/*
 * Tests fetch_page, which first tries browser candidates for a headless DOM dump and falls back to
 * a plain HTTP GET when every candidate fails or the shots folder cannot be made; either way it
 * pulls the title, headings, paragraphs, highlights and brand colours out of the HTML. Each test
 * points PATH at a scratch folder holding shell-script browsers (or none, or the real Chromium)
 * and TMPDIR at a private folder. It serves fixture pages from a loopback httplib server that
 * records request targets and headers. It runs the coroutine to completion and checks the page,
 * the exact stderr lines, the browsers' recorded arguments and what the server received.
 */
#include "commands/capture/page_fetch.h"

#include "capture_test_support.h"

#include "commands/surface/env_check.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/process.h"
#include "platform/runtime.h"
#include "support/loopback_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <curl/curl.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <tuple>
#include <utility>

namespace lf {
namespace {

using test::ScopedEnv;
using test::ScratchDir;
using Strings = std::vector<std::string>;

// On a strand, as every command runs.
template <class T>
T run_task(Task<T> task) {
  Runtime runtime(2);
  // use_future makes the spawned coroutine's exception come back through future.get(), so a
  // Failure thrown by fetch_page reaches the caller as an ordinary throw.
  auto future = asio::co_spawn(runtime.task_executor(), std::move(task), asio::use_future);
  // Blocks until the task finishes; the Runtime is destroyed only after this returns.
  return future.get();
}

std::string read_text(const fs::path& path) {
  // Binary mode keeps fixture bytes in other charsets, and invalid bytes, exactly as stored, so
  // the server sends them unchanged.
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void write_text(const fs::path& path, const std::string& text) {
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // script or reader opens it.
  std::ofstream(path, std::ios::binary) << text;
}

Strings lines_of(const std::string& text) {
  Strings lines;
  std::istringstream in(text);
  // getline drops each newline; a last line without one is still kept, and empty text gives an
  // empty list.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Fixture pages on 127.0.0.1: path → status, Content-Type and body.
struct PageServer {
  struct Page {
    int status;
    std::string content_type;
    std::string body;
  };

  // All routes are registered before the server binds and starts listening.
  PageServer() {
    const fs::path pages = test::fixtures_dir() / "pages";
    add("/product", 200, "text/html; charset=utf-8", read_text(pages / "product.html"));
    add("/missing", 404, "text/html", "<title>Not here</title><h1>404 Not Found</h1>");
    add("/sjis", 200, "text/html; charset=Shift_JIS", read_text(pages / "shift_jis.html"));
    add("/gbk", 200, "text/html; charset=GBK", read_text(pages / "gbk.html"));
    add("/latin1", 200, "text/html; charset=latin1", read_text(pages / "latin1.html"));
    // The header names a different charset than the file's byte order mark; HttpBodyCharsets
    // expects the file's text anyway, so the mark must win over the header.
    add("/utf16", 200, "text/html; charset=Shift_JIS", read_text(pages / "utf16le_bom.html"));
    // An unrecognised label: HttpBodyCharsets expects these bytes to be read as UTF-8.
    add("/unknown-label", 200, "text/html; charset=klingon", "<title>Caf\xC3\xA9</title>");
    // No label and a trailing invalid byte, which HttpBodyCharsets expects to read as U+FFFD.
    add("/no-charset", 200, "text/html", "<title>Caf\xC3\xA9 \xFF</title>");
    add("/script", 200, "text/html", read_text(pages / "script_built.html"));
    // httplib matches routes as regular expressions, so this answers every target beginning with
    // /spaced, however the rest of it was encoded.
    add("/spaced.*", 200, "text/html", "<title>Spaced</title>");
    // Loopback only, on a free port the system picks; url() builds addresses from it.
    port = server.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks, so it runs on its own thread; the constructor then waits for
    // is_running so no test request can arrive before the server accepts.
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PageServer() {
    // stop() makes listen_after_bind return, which join() needs; joining first would hang.
    server.stop();
    thread.join();
  }

  void add(const std::string& path, int status, const std::string& type, std::string body) {
    // status, type and body are copied into the handler, so each route keeps its own values after
    // add returns.
    server.Get(path, [=, this](const httplib::Request& request, httplib::Response& response) {
      {
        // Handlers run on server threads while tests read these fields, so both sides take the
        // mutex.
        std::lock_guard lock(mutex);
        targets.push_back(request.target);
        // Only the latest request's headers are kept, which is enough for tests that make one
        // request.
        user_agent = request.get_header_value("User-Agent");
        accept_language = request.get_header_value("Accept-Language");
      }
      response.status = status;
      response.set_content(body, type.c_str());
    });
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }

  httplib::Server server;
  int port = 0;
  std::thread thread;
  std::mutex mutex;
  std::vector<std::string> targets;  // request targets as sent, in order
  std::string user_agent;
  std::string accept_language;
};

// A private temporary folder (so the shots folder is ours) and a PATH of our choosing.
struct FetchEnvironment {
  // temp is declared first, so it exists before tmpdir reads its path, and it is destroyed after
  // both variables are reset.
  explicit FetchEnvironment(const std::string& path) : tmpdir("TMPDIR", temp.path.string()),
                                                       path_env("PATH", path) {}
  ScratchDir temp;
  ScopedEnv tmpdir;
  ScopedEnv path_env;
};

// Runs fetch_page and returns its result together with the stderr lines it wrote.
std::pair<PageContent, Strings> fetch_with_log(const std::string& url, const std::string& lang) {
  // A capture must always be ended with GetCapturedStderr; the catch ends it before rethrowing, so
  // a failed fetch does not leave stderr captured for later tests.
  testing::internal::CaptureStderr();
  try {
    PageContent page = run_task(fetch_page(url, lang));
    return {std::move(page), lines_of(testing::internal::GetCapturedStderr())};
  } catch (...) {
    testing::internal::GetCapturedStderr();
    throw;
  }
}

std::string fetch_error(const std::string& url) {
  testing::internal::CaptureStderr();
  // Kept when the fetch succeeds, so callers can expect success by comparing with this text.
  std::string error = "(no error)";
  try {
    run_task(fetch_page(url, "en"));
  } catch (const Failure& failure) {
    error = failure.what();
  }
  testing::internal::GetCapturedStderr();
  return error;
}

// A stand-in browser: records its arguments, prints a file, exits with a code.
void fake_browser(const fs::path& bin, const std::string& name, const std::string& output,
                  int exit_code) {
  write_text(bin / (name + ".out"), output);
  // The script writes each argument on its own line to name.args, so lines_of on that file gives
  // back the argument list, and the file exists only if the browser was started.
  write_text(bin / name, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" +
                             (bin / (name + ".args")).string() + "'\n/bin/cat '" +
                             (bin / (name + ".out")).string() + "'\nexit " +
                             std::to_string(exit_code) + "\n");
  // Makes the script executable; google-chrome in DumpFailuresThenSuccess skips this, so it cannot
  // be started.
  fs::permissions(bin / name, fs::perms::owner_all);
}

// Returns exactly size bytes: 43 bytes of opening markup plus the title, filler, then 18 bytes of
// closing markup. For size 6000 and title "Edge" that is 47 + 5935 x's + 18. size must be at least
// the markup's length, or the subtraction wraps around.
std::string html_of_size(std::size_t size, const std::string& title) {
  std::string html = "<html><head><title>" + title + "</title></head><body><p>";
  const std::string tail = "</p></body></html>";
  html.append(size - html.size() - tail.size(), 'x');
  return html + tail;
}

const std::string FALLBACK_LINE =
    "[crawl] Edge dump-dom failed (all browser dump-dom candidates failed), falling back to HTTP";

// A known language adds a --lang switch after the common ones; an unknown one adds none. The
// address is always the last argument.
TEST(PageFetch, DumpArguments) {
  const Strings common = {"--headless=new", "--disable-gpu", "--no-first-run",
                          "--no-default-browser-check", "--disable-background-networking",
                          "--virtual-time-budget=8000", "--window-size=1280,2400", "--dump-dom"};
  Strings ja = common;
  ja.push_back("--lang=ja-JP");
  ja.push_back("https://example.test/a?b=c");
  EXPECT_EQ(dump_dom_arguments("https://example.test/a?b=c", "ja"), ja);
  Strings unknown = common;
  unknown.push_back("https://example.test/");
  EXPECT_EQ(dump_dom_arguments("https://example.test/", "xx"), unknown);
}

// PATH is an empty folder, so every candidate fails to spawn and the page comes from HTTP.
TEST(PageFetch, NoBrowserFallsBackToHttp) {
  PageServer server;
  ScratchDir bin;
  FetchEnvironment env(bin.path.string());
  fs::create_directories(shots_dir());
  // A leftover dump from an earlier run must be removed, so a failed dump cannot be read in its
  // place.
  write_text(shots_dir() / "dom.html", "stale");

  const auto [page, log] = fetch_with_log(server.url("/product"), "xx");

  EXPECT_FALSE(fs::exists(shots_dir() / "dom.html"));
  // One spawn error for each of the first eight candidates, in their order, then the fallback
  // line.
  ASSERT_EQ(log.size(), 9u);
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_TRUE(log[i].starts_with(std::string("[dump-dom] ") + BROWSER_CANDIDATES[i] +
                                   " spawn err: "))
        << log[i];
  EXPECT_EQ(log[8], FALLBACK_LINE);
  {
    std::lock_guard lock(server.mutex);
    // The fallback sends a fixed browser-like User-Agent, and its Accept-Language stays English
    // even for language "xx".
    EXPECT_EQ(server.user_agent,
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/125.0 Safari/537.36");
    EXPECT_EQ(server.accept_language, "en-US,en;q=0.9");
  }

  EXPECT_EQ(page.title, "Acme Notes \u2014 plan your week");
  EXPECT_EQ(page.description, "Acme Notes keeps your week in one place.");
  EXPECT_EQ(page.h1, "Plan your week in minutes");
  EXPECT_EQ(page.h2s, (Strings{"Why teams switch", "Pricing"}));
  EXPECT_EQ(page.paragraphs,
            (Strings{"Acme Notes turns scattered to-dos into one calm weekly plan.",
                     "Rated 4.8/5 by 1,024 teams around the world."}));
  EXPECT_EQ(page.highlights.prices, (Strings{"$19/mo", "$9/mo", "free"}));
  EXPECT_EQ(page.highlights.ratings, Strings{"4.8 out of 5"});
  EXPECT_EQ(page.highlights.features,
            (Strings{"Unlimited notes and boards", "Works offline on every device"}));
  EXPECT_EQ(page.highlights.ctas, (Strings{"Try it now", "Start free"}));
  EXPECT_EQ(page.highlights.logos, Strings{"Acme Notes logo"});
  EXPECT_EQ(page.brand_colors, (Strings{"#4F46E5", "#0ea5e9", "#8b5cf6"}));
}

// The log shows the candidate order: microsoft-edge, microsoft-edge-stable, an absolute msedge
// path absent here, google-chrome, then google-chrome-stable.
TEST(PageFetch, DumpFailuresThenSuccess) {
  ScratchDir bin;
  // Enough output, but the nonzero exit status rejects it.
  fake_browser(bin.path, "microsoft-edge", html_of_size(6000, "Edge"), 3);
  // 5000 bytes is rejected while 5001 is accepted, so a dump must be longer than 5000 bytes.
  fake_browser(bin.path, "microsoft-edge-stable", html_of_size(5000, "Too short"), 0);
  write_text(bin.path / "google-chrome", "not a program");  // cannot be started
  fake_browser(bin.path, "google-chrome-stable", html_of_size(5001, "Dumped"), 0);
  fake_browser(bin.path, "chromium", html_of_size(6000, "Never"), 0);
  FetchEnvironment env(bin.path.string());

  // Nothing listens on this address; it is never fetched because a dump succeeds.
  const auto [page, log] = fetch_with_log("http://127.0.0.1:9/unused", "ja");

  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "[dump-dom] microsoft-edge exit exit code: 3, trying next...");
  EXPECT_EQ(log[1], "[dump-dom] microsoft-edge-stable stdout too short (5000 bytes), trying next...");
  EXPECT_TRUE(log[2].starts_with("[dump-dom] /opt/microsoft/msedge/msedge spawn err: ")) << log[2];
  EXPECT_TRUE(log[3].starts_with("[dump-dom] google-chrome spawn err: ")) << log[3];
  EXPECT_EQ(page.title, "Dumped");
  // The search stops at the first accepted dump, so chromium is never started.
  EXPECT_FALSE(fs::exists(bin.path / "chromium.args"));
  Strings expected = dump_dom_arguments("http://127.0.0.1:9/unused", "ja");
  EXPECT_EQ(lines_of(read_text(bin.path / "google-chrome-stable.args")), expected);
  // Index 8 is the first slot after the eight common switches.
  EXPECT_EQ(expected[8], "--lang=ja-JP");
}

TEST(PageFetch, DumpLengthIsMeasuredAfterDecoding) {
  ScratchDir bin;
  // 4,991 bytes with one invalid byte: 4,993 bytes once it reads U+FFFD.
  fake_browser(bin.path, "microsoft-edge", html_of_size(4990, "Short") + "\xFF", 0);
  // 4,999 bytes with one invalid byte: 5,001 bytes after decoding, which is enough.
  fake_browser(bin.path, "microsoft-edge-stable", html_of_size(4999, "Long \xFF"), 0);
  FetchEnvironment env(bin.path.string());

  const auto [page, log] = fetch_with_log("http://127.0.0.1:9/unused", "en");

  EXPECT_EQ(log, Strings{"[dump-dom] microsoft-edge stdout too short (4993 bytes), trying next..."});
  // The title carries the replacement character, so the parser reads the decoded text, not the raw
  // bytes.
  EXPECT_EQ(page.title, "Long \uFFFD");
}

TEST(PageFetch, ShotsFolderFailureSkipsTheDump) {
  PageServer server;
  ScratchDir bin;
  fake_browser(bin.path, "microsoft-edge", html_of_size(6000, "Edge"), 0);
  FetchEnvironment env(bin.path.string());
  // A regular file where the shots folder goes makes creating the folder fail.
  write_text(shots_dir(), "a file where the folder should be");

  const auto [page, log] = fetch_with_log(server.url("/product"), "en");

  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("[crawl] Edge dump-dom failed (")) << log[0];
  EXPECT_TRUE(log[0].ends_with("), falling back to HTTP")) << log[0];
  // The log line gives the folder error rather than the candidates' summary, and no browser is
  // started.
  EXPECT_EQ(log[0].find("all browser"), std::string::npos);
  EXPECT_FALSE(fs::exists(bin.path / "microsoft-edge.args"));
  EXPECT_EQ(page.h1, "Plan your week in minutes");
}

// Three ways past the 64 MiB body cap: an endless stream, a Content-Length announced past the cap,
// and a body ending a little past it.
TEST(PageFetch, PageBodyPastItsCapIsABodyFailure) {
  test::LoopbackServer site;
  // Shared atomics let the handlers, which outlive each request, report bytes sent and whether the
  // client hung up.
  auto endless = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto announced = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto endless_hung_up = std::make_shared<std::atomic<bool>>(false);
  auto announced_hung_up = std::make_shared<std::atomic<bool>>(false);
  site.server.Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
    test::answer_endlessly(res, "text/html", std::string(65536, 'x'), endless, endless_hung_up);
  });
  // A length past the cap, announced before the body: nothing of it needs reading.
  site.server.Get("/announced", [&](const httplib::Request&, httplib::Response& res) {
    // The response announces 100 MiB before any body is sent.
    res.set_content_provider(std::size_t{100} << 20, "text/html",
                             [&](std::size_t, std::size_t length, httplib::DataSink& sink) {
                               const std::string part(std::min<std::size_t>(length, 65536), 'x');
                               // A failed write means the client closed the connection.
                               if (!sink.write(part.data(), part.size())) {
                                 *announced_hung_up = true;
                                 return false;
                               }
                               *announced += part.size();
                               return true;
                             });
  });
  // A body a little past the cap, ending there: a fetch that read on past its cap gets it whole.
  auto past_cap = std::make_shared<std::atomic<std::uint64_t>>(0);
  site.server.Get("/past-cap", [&](const httplib::Request&, httplib::Response& res) {
    test::answer_past(res, "text/html", std::string(65536, 'x'), past_cap, 64 * MIB);
  });
  test::wait_for_slow_readers(site);
  site.start();
  ScratchDir bin;
  FetchEnvironment env(bin.path.string());
  // /past-cap gets an empty HungUp, so the hang-up checks below are skipped for it.
  for (const auto& [path, sent, hung_up] :
       {std::tuple{"/endless", endless, endless_hung_up},
        std::tuple{"/announced", announced, announced_hung_up},
        std::tuple{"/past-cap", past_cap, test::HungUp{}}}) {
    const std::string error = test::endless_fetch_error(
        [&] {
          // Cleared before each attempt, so a hang-up from an earlier attempt does not count.
          if (hung_up) *hung_up = false;
          return fetch_error(site.url(path));
        },
        sent, 64 * MIB);
    // Only a machine too slow in every run may end at the fetch's time-out, short of the cap.
    EXPECT_TRUE(error == "response body larger than 64 MiB" ||
                test::timed_out_short_of(error, 64 * MIB))
        << path << ": " << error;
    // The fetch let go of the answer before its end rather than reading on (how much the server
    // had sent by then also counts what both sockets' buffers held, which load varies). The
    // sockets may hold all of the one that ends a little past the cap.
    if (hung_up) {
      EXPECT_TRUE(test::hangs_up(hung_up)) << path;
    }
  }
}

TEST(PageFetch, DumpPastItsCapFailsTheCandidate) {
  PageServer server;
  ScratchDir bin;
  // 70 MiB of dump from a browser that then exits as if all went well.
  write_text(bin.path / "microsoft-edge",
             "#!/bin/sh\n/usr/bin/head -c 73400320 /dev/zero | /usr/bin/tr '\\0' x\nexit 0\n");
  fs::permissions(bin.path / "microsoft-edge", fs::perms::owner_all);
  FetchEnvironment env(bin.path.string());

  const auto [page, log] = fetch_with_log(server.url("/product"), "en");

  ASSERT_EQ(log.size(), 9u);
  // The remaining seven candidates fail to spawn, so the log still has nine lines and the page
  // comes from HTTP.
  EXPECT_EQ(log[0], "[dump-dom] microsoft-edge stdout too large (limit 64 MiB), trying next...");
  EXPECT_EQ(log[8], FALLBACK_LINE);
  EXPECT_EQ(page.h1, "Plan your week in minutes");
}

// A 404 page is parsed like any other page, not reported as an error.
TEST(PageFetch, HttpErrorStatusIsReadLikeAnyPage) {
  PageServer server;
  ScratchDir bin;
  FetchEnvironment env(bin.path.string());
  const auto [page, log] = fetch_with_log(server.url("/missing"), "en");
  EXPECT_EQ(page.title, "Not here");
  EXPECT_EQ(page.h1, "404 Not Found");
}

TEST(PageFetch, HttpBodyCharsets) {
  PageServer server;
  ScratchDir bin;
  FetchEnvironment env(bin.path.string());
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/sjis", "\u65E5\u672C\u8A9E\u306E\u30DA\u30FC\u30B8", "\u3053\u3093\u306B\u3061\u306F\u4E16\u754C"},
      {"/gbk", "\u4E2D\u6587\u9875\u9762", "\u4F60\u597D\uFF0C\u4E16\u754C"},
      {"/latin1", "Caf\u00E9 \u20AC prices", "Cr\u00E8me br\u00FBl\u00E9e"},
      {"/utf16", "\u0417\u0430\u0433\u043E\u043B\u043E\u0432\u043E\u043A", "\u041F\u0440\u0438\u0432\u0435\u0442"},
      {"/unknown-label", "Caf\u00E9", ""},
      {"/no-charset", "Caf\u00E9 \uFFFD", ""},
  };
  for (const auto& [path, title, h1] : cases) {
    const auto [page, log] = fetch_with_log(server.url(path), "en");
    EXPECT_EQ(page.title, title) << path;
    EXPECT_EQ(page.h1, h1) << path;
  }
}

TEST(PageFetch, HttpFailureIsTheCrawlError) {
  ScratchDir bin;
  FetchEnvironment env(bin.path.string());
  const std::string error = fetch_error("http://127.0.0.1:9/");  // nothing listens there
  // The HTTP client's failure becomes the error, with a reason after the prefix.
  EXPECT_TRUE(error.starts_with("HTTP error: ")) << error;
  EXPECT_GT(error.size(), std::string("HTTP error: ").size());
}

// The address is read as a browser reads it: blanks and controls at the ends dropped, tabs and
// line breaks inside removed, blanks and quotes in the path and query percent-encoded, the
// fragment not sent. An address without a scheme is not guessed into http://.
TEST(PageFetch, HttpFallbackReadsTheAddressAsABrowserDoes) {
  PageServer server;
  ScratchDir bin;
  FetchEnvironment env(bin.path.string());
  const std::string origin = server.url("");
  // Each pair is the address as typed and the target the server must receive.
  const std::pair<std::string, std::string> loaded[] = {
      {" \t" + origin + "/spaced page\t/x?q=a b&r=\"1\"#part two \n", "/spaced%20page/x?q=a%20b&r=%221%22"},
      {origin + "/spaced\n\r pa<ge>`{}|^?k='v'`{}", "/spaced%20pa%3Cge%3E%60%7B%7D%7C%5E?k=%27v%27`{}"},
      {origin + "/spaced\xC3\xA9?\xC3\xA9", "/spaced%C3%A9?%C3%A9"},
  };
  for (const auto& [address, target] : loaded) {
    // Counting before and after checks that each address causes exactly one request.
    const auto before = server.targets.size();
    const auto [page, log] = fetch_with_log(address, "en");
    EXPECT_EQ(page.title, "Spaced") << address;
    ASSERT_EQ(server.targets.size(), before + 1) << address;
    EXPECT_EQ(server.targets.back(), target) << address;
  }
  const std::string host = origin.substr(std::string("http://").size());
  // Addresses without a scheme are reported with libcurl's malformed-URL message.
  const std::string no_scheme = "HTTP error: " + std::string(curl_easy_strerror(CURLE_URL_MALFORMAT)) +
                                ": the address has no scheme";
  EXPECT_EQ(fetch_error(host + "/product"), no_scheme);
  EXPECT_EQ(fetch_error("//" + host + "/product"), no_scheme);
  // "localhost:" reads as a scheme, one no web address has.
  const std::string error = fetch_error("localhost:" + std::to_string(server.port) + "/product");
  EXPECT_TRUE(error.starts_with("HTTP error: " + std::string(curl_easy_strerror(CURLE_URL_MALFORMAT)) + ": "))
      << error;
  // None of the rejected addresses produced a request.
  EXPECT_EQ(server.targets.size(), std::size(loaded));
}

// An address starting with "-" would be read by a browser as a switch; each candidate refuses it
// before spawning, and the HTTP fallback refuses it too.
TEST(PageFetch, AddressLikeASwitchNeverReachesABrowser) {
  ScratchDir bin;
  fake_browser(bin.path, "microsoft-edge", html_of_size(6000, "Edge"), 0);
  FetchEnvironment env(bin.path.string());

  testing::internal::CaptureStderr();
  std::string error;
  try {
    run_task(fetch_page("--remote-debugging-port=9222", "en"));
  } catch (const Failure& failure) {
    error = failure.what();
  }
  const Strings log = lines_of(testing::internal::GetCapturedStderr());

  EXPECT_FALSE(fs::exists(bin.path / "microsoft-edge.args"));
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(log[0], "[dump-dom] microsoft-edge spawn err: the address begins with \"-\"");
  EXPECT_EQ(log[8], FALLBACK_LINE);
  // Reported as the HTTP client reports an address it cannot parse.
  std::string unparsable;
  try {
    // The HTTP client is given an unparsable address only to learn the reason text it reports.
    HttpRequest request;
    request.url = "http://[";
    run_task(http_send(std::move(request)));
  } catch (const Failure& failure) {
    unparsable = failure.what();
  }
  // The reason is the text before the first colon.
  const std::string reason = unparsable.substr(0, unparsable.find(':'));
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(error, "HTTP error: " + reason + ": the address begins with \"-\"");
}

// A server that notes the request target and Host header of every request but the icon's.
struct RecordingPageServer {
  RecordingPageServer() {
    // A pre-routing handler answers every request itself, so any target is recorded and served
    // without a route.
    loopback.server.set_pre_routing_handler([this](const httplib::Request& request,
                                                   httplib::Response& response) {
      // Icon requests are left out, so only the page request is compared.
      if (request.target != "/favicon.ico") {
        std::lock_guard lock(mutex);
        seen.push_back(request.target + " Host: " + request.get_header_value("Host"));
      }
      // 6000 bytes is over the dump's length threshold, so the browser's dump is accepted.
      response.set_content(html_of_size(6000, "Recorded"), "text/html");
      return httplib::Server::HandlerResponse::Handled;
    });
    loopback.start();
  }
  Strings take() {
    std::lock_guard lock(mutex);
    // Returns what was recorded and clears it for the next fetch.
    return std::exchange(seen, {});
  }

  std::mutex mutex;
  Strings seen;
  test::LoopbackServer loopback;  // last: stopped before what its handler uses goes
};

// The HTTP fallback asks for what the DOM dump's browser asks for, given the same address: its
// URL parser's host, port, path and query, for addresses written in the ways browsers accept.
TEST(PageFetch, HttpFallbackSendsWhatTheDumpBrowserSends) {
  // Needs a real Chromium on PATH or in /usr/bin.
  if (!find_on_path("chromium") && !fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no Chromium";
  RecordingPageServer server;
  const std::string port = std::to_string(server.loopback.port);
  const std::string at = "127.0.0.1:" + port;
  // Address forms that browsers accept: backslashes, a missing "//", a non-ASCII host, credentials
  // with blanks, encoded dot segments, characters needing encoding, and a hexadecimal IPv4 part.
  const Strings addresses = {
      "http:\\\\" + at + "\\f\\plain.html",
      "http:" + at + "/f/plain.html",
      "http://b\xC3\xBC" "cher.localhost:" + port + "/",
      "http://us er:pa ss@" + at + "/private",
      "http://" + at + "/a/%2e%2e/b/.%2E/c%2e/./d",
      "http://" + at + "/p|q^r{s}`t u\xC3\xA9?v|w^x'y z\xC3\xA9#frag",
      "http://0x7f.1:" + port + "/number",
  };
  ScratchDir no_browser;
  std::string browser_path = test::path_with_first("/usr/bin");
  if (test::running_as_root())
    browser_path = test::path_with_first(test::stand_ins_dir() / "root-browser");
  // Each address is loaded once through the browser dump and once through HTTP only, and the
  // recorded targets and Host headers must match.
  for (const std::string& address : addresses) {
    {
      FetchEnvironment env(browser_path);
      const auto [page, log] = fetch_with_log(address, "en");
      EXPECT_EQ(page.title, "Recorded") << address;
    }
    const Strings browser = server.take();
    {
      FetchEnvironment env(no_browser.path.string());
      // With no browser on PATH the fallback must load the address without error.
      EXPECT_EQ(fetch_error(address), "(no error)") << address;
    }
    EXPECT_EQ(server.take(), browser) << address;
  }
}

TEST(PageFetch, RealChromiumDumpReadsTheScriptBuiltPage) {
  if (!find_on_path("chromium") && !fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no Chromium";
  PageServer server;
  std::string path = test::path_with_first("/usr/bin");
  if (test::running_as_root()) path = test::path_with_first(test::stand_ins_dir() / "root-browser");
  FetchEnvironment env(path);

  const auto [page, log] = fetch_with_log(server.url("/script"), "en");

  // No [crawl] line means the dump succeeded rather than falling back.
  for (const auto& line : log) EXPECT_EQ(line.find("[crawl]"), std::string::npos) << line;
  EXPECT_EQ(page.title, "Rendered page");
  EXPECT_EQ(page.h1, "Built by script");
  // The paragraphs exist only after the page's script has run.
  ASSERT_EQ(page.paragraphs.size(), 15u);
  EXPECT_EQ(page.paragraphs[0], "Generated paragraph number 0 with some filler text.");
}

}  // namespace
}  // namespace lf
