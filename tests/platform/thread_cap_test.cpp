// Running out of threads, as an ordinary user with a small `ulimit -u` does: the start fails
// with a clear message and a failure status, a command that cannot get a thread answers with a
// clear error, and nothing waits forever.
#include "platform/process.h"
#include "support/loopback_server.h"
#include "support/process_cap.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lf {
namespace {

using test::ScratchDir;
namespace fs = std::filesystem;

// Far beyond a healthy run under the cap, which answers within seconds.
constexpr std::chrono::seconds kNeverReached = std::chrono::minutes(2);
constexpr std::string_view kNoThread = "could not start a thread: Resource temporarily unavailable";

// A folder the capped user owns, with a PATH of ffmpeg and ffprobe only (no browser: every
// browser attempt then fails at once) and its own temporary and home folders.
struct CappedRun {
  ScratchDir scratch;
  uid_t user = test::unused_user_id();

  CappedRun() {
    fs::create_directories(scratch.path / "bin");
    fs::create_directories(scratch.path / "tmp");
    fs::create_directories(scratch.path / "home");
    for (const char* tool : {"ffmpeg", "ffprobe"})
      if (auto found = find_on_path(tool)) fs::create_symlink(*found, scratch.path / "bin" / tool);
    test::give_to_user(scratch.path, user);
  }

  test::InvokeRun invoke(unsigned processes, const std::string& command,
                         const nlohmann::json& args) {
    return test::run_invoke_through(
        test::as_user_with_process_cap(user, processes), command, args.dump(),
        {"PATH=" + (scratch.path / "bin").string(), "TMPDIR=" + (scratch.path / "tmp").string(),
         "HOME=" + (scratch.path / "home").string()},
        kNeverReached);
  }
};

TEST(ThreadCap, TheStartFailsWithAClearMessageInsteadOfAborting) {
  if (!test::running_as_root()) GTEST_SKIP() << "running as a user of its own needs root";
  // No worker thread at all; some of the workers but not all of them.
  for (unsigned processes : {1u, 3u}) {
    SCOPED_TRACE(processes);
    CappedRun capped;
    const test::InvokeRun run = capped.invoke(processes, "check_env", nlohmann::json::object());
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 101) << run.stderr_text;
    EXPECT_EQ(run.stderr_text, "lumaframe-invoke: " + std::string(kNoThread) + "\n");
    EXPECT_EQ(run.answer_kind, "");
  }
}

struct CrawlCase {
  unsigned processes;
  const char* what;
  bool ok;  // else the error is the page fetch's, for want of a thread
};

TEST(ThreadCap, ACrawlAnswersWhateverThreadsItGets) {
  if (!test::running_as_root()) GTEST_SKIP() << "running as a user of its own needs root";
  test::LoopbackServer site;
  site.server.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<html><head><title>Capped shop</title></head><body><h1>Shoes</h1>"
                         "<p>Light running shoes for every day.</p></body></html>",
                         "text/html");
  });
  site.start();
  const nlohmann::json args = {{"url", site.url("/")}, {"lang", "en"}};
  // The harness itself takes 5 (its thread and 4 workers).
  const CrawlCase cases[] = {
      {5, "no thread to start children, none for blocking work", false},
      {6, "children cannot start, no thread for blocking work", false},
      {7, "one thread for blocking work, no room for a second", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CappedRun capped;
    const test::InvokeRun run = capped.invoke(c.processes, "crawl_url", args);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.stderr_text.find("terminate called"), std::string::npos) << run.stderr_text;
    EXPECT_EQ(run.answer_kind, c.ok ? "ok" : "err") << run.stderr_text;
    EXPECT_EQ(run.exit_code, c.ok ? 0 : 1);
    if (run.answer_kind == "ok") {
      const auto result = nlohmann::json::parse(run.answer);
      EXPECT_EQ(result["title"], "Capped shop");
      EXPECT_EQ(result["screenshot_paths"].size(), 3u);  // placeholder frames
    } else if (run.answer_kind == "err") {
      EXPECT_EQ(nlohmann::json::parse(run.answer), "HTTP error: " + std::string(kNoThread));
    }
  }
}

}  // namespace
}  // namespace lf
