// Memory that runs out inside a step of the crawl is a failure of that step, with that step's
// fallback: a skipped picture, a failed DOM-dump candidate, a page that cannot be read,
// placeholder frames. Large allocations are made to fail on purpose (support/failing_allocations).
#include "capture_test_support.h"
#include "commands/capture/crawl.h"
#include "commands/capture/page_fetch.h"
#include "commands/capture/page_pictures.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/html_tree_builder.h"
#include "support/failing_allocations.h"

#include <gtest/gtest.h>

#include <mutex>

namespace lf {
namespace {

using test::FailLargeAllocations;
using test::run_task;
using test::ScopedEnv;
using test::ScratchDir;

constexpr std::size_t MiB = std::size_t{1} << 20;

// Every answer of this server is sent in small chunks, so the server itself never asks for much.
struct EndlessSite {
  EndlessSite() {
    site.server.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      test::answer_endlessly(res, "image/png",
                             std::string("\x89PNG\r\n\x1a\n", 8) + std::string(65536, 'x'), sent);
    });
    site.server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<title>Small page</title><h1>Small page</h1>", "text/html");
    });
  }
  test::LoopbackServer site;
  test::SentBytes sent = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// The site, with no browser on the path: pages are read over HTTP.
struct HttpOnlySite {
  HttpOnlySite() { endless.site.start(); }
  ScratchDir scratch;
  EndlessSite endless;
  ScopedEnv path{"PATH", scratch.path.string()};
  ScopedEnv tmp{"TMPDIR", scratch.path.string()};
};

TEST(OutOfMemory, PictureThatDoesNotFitIsSkipped) {
  ScratchDir scratch;
  EndlessSite endless;
  test::make_image(scratch.path / "big.png", "testsrc2=s=800x600");
  endless.site.server.set_mount_point("/files", scratch.path.string());
  endless.site.start();

  std::vector<std::string> kept;
  testing::internal::CaptureStderr();
  {
    FailLargeAllocations short_of_memory(16 * MiB);  // the picture cap is 50 MiB
    kept = run_task(collect_page_pictures(
        {endless.site.url("/endless"), endless.site.url("/files/big.png")}, scratch.path));
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(kept, std::vector<std::string>{(scratch.path / "site_1.png").string()});
}

TEST(OutOfMemory, PageThatDoesNotFitCannotBeRead) {
  HttpOnlySite http;
  EndlessSite& endless = http.endless;

  std::string error = "(no error)";
  testing::internal::CaptureStderr();
  {
    FailLargeAllocations short_of_memory(16 * MiB);  // the page cap is 64 MiB
    try {
      run_task(fetch_page(endless.site.url("/endless"), "en"));
    } catch (const Failure& failure) {
      error = failure.what();
    }
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, "out of memory while reading the response");
}

// modest answers an allocation that fails with a null and builds on with it; while the page's tree
// is built, that failure ends the reading of the page instead, at whichever allocation it comes.
TEST(OutOfMemory, ParserThatRunsShortFailsThePageRead) {
  HttpOnlySite http;
  EndlessSite& endless = http.endless;

  for (std::size_t allowed = 0; allowed < 2; ++allowed) {
    std::string error = "(no error)";
    testing::internal::CaptureStderr();
    fail_parser_allocations_after(allowed);
    try {
      run_task(fetch_page(endless.site.url("/page"), "en"));
    } catch (const Failure& failure) {
      error = failure.what();
    }
    fail_parser_allocations_after(std::nullopt);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, "out of memory while reading the page") << allowed;
  }
  testing::internal::CaptureStderr();
  const PageContent page = run_task(fetch_page(endless.site.url("/page"), "en"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(page.h1, "Small page");
}

TEST(OutOfMemory, DumpThatDoesNotFitFailsItsCandidate) {
  ScratchDir scratch;
  EndlessSite endless;
  endless.site.start();
  const std::filesystem::path bin = scratch.path / "bin";
  std::filesystem::create_directories(bin);
  test::write_text(bin / "microsoft-edge",
                   "#!/bin/sh\n/usr/bin/head -c 41943040 /dev/zero | /usr/bin/tr '\\0' x\n");
  std::filesystem::permissions(bin / "microsoft-edge", std::filesystem::perms::owner_all);
  ScopedEnv path("PATH", bin.string());
  ScopedEnv tmp("TMPDIR", scratch.path.string());

  std::optional<PageContent> page;
  testing::internal::CaptureStderr();
  {
    FailLargeAllocations short_of_memory(16 * MiB);  // the dump cap is 64 MiB
    page = run_task(fetch_page(endless.site.url("/page"), "en"));
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(log.starts_with("[dump-dom] microsoft-edge stdout too large")) << log;
  EXPECT_EQ(page->h1, "Small page");  // from the HTTP fetch that follows
}

// Memory runs short once the page is read: the capture fails or skips what does not fit, and the
// crawl still ends with its events and a result.
TEST(OutOfMemory, CrawlGoesOnWhenTheCaptureRunsShort) {
  if (!find_on_path("chromium") && !fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no Chromium";
  ScratchDir scratch;
  EndlessSite endless;
  endless.site.server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!DOCTYPE html><title>Short of memory</title><h1>Short of memory</h1>"
                    "<div style=\"height:3000px;background:linear-gradient(#c0392b,#8e44ad)\">"
                    "a tall page</div>",
                    "text/html");
  });
  endless.site.start();
  ScopedEnv path("PATH", test::browser_path());
  ScopedEnv tmp("TMPDIR", scratch.path.string());

  std::mutex mutex;
  std::vector<unsigned> percents;
  AppHandle app;
  app.send_event = [&](std::string_view, std::string payload) {
    const unsigned percent = nlohmann::json::parse(payload).at("percent").get<unsigned>();
    std::lock_guard lock(mutex);
    percents.push_back(percent);
    // From the capture on, anything of a megabyte or more fails.
    test::fail_allocations_from(percent == 40 ? MiB : 0);
  };
  std::optional<CrawlResult> result;
  std::string error;
  testing::internal::CaptureStderr();
  try {
    result = run_task(crawl_url(app, endless.site.url("/"), "en"));
  } catch (const std::exception& e) {
    error = e.what();
  }
  test::fail_allocations_from(0);
  const std::string log = testing::internal::GetCapturedStderr();

  ASSERT_TRUE(result) << error << "\n" << log;
  EXPECT_EQ(result->h1, "Short of memory");
  EXPECT_TRUE(result->site_image_paths.empty());
  std::lock_guard lock(mutex);
  ASSERT_EQ(percents.size(), 4u);
  EXPECT_EQ(percents[0], 5u);
  EXPECT_EQ(percents[1], 40u);
  EXPECT_TRUE(percents[2] == 60 || percents[2] == 90) << percents[2];
  EXPECT_EQ(percents[3], 100u);
  if (percents[2] == 60) {
    EXPECT_EQ(result->screenshot_paths.size(), 3u);
  }
}

}  // namespace
}  // namespace lf
