// Browsers started by a crawl: none outlives the program however it ends, and a run leaves no
// folder behind (neither in the temporary folder nor in the user's cache or settings).
#include "capture_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <fstream>
#include <random>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace lf {
namespace {

using nlohmann::json;
using test::ScratchDir;
namespace fs = std::filesystem;

// Processes whose environment holds `marker` ("NAME=value"), with their command lines.
std::vector<std::pair<pid_t, std::string>> marked_processes(const std::string& marker) {
  std::vector<std::pair<pid_t, std::string>> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream environ_file(entry.path() / "environ", std::ios::binary);
    std::string env((std::istreambuf_iterator<char>(environ_file)), {});
    if (env.find(std::string(1, '\0') + marker + '\0') == std::string::npos &&
        !env.starts_with(marker + '\0'))
      continue;
    std::ifstream cmdline_file(entry.path() / "cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(cmdline_file)), {});
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    found.emplace_back(std::stoi(name), cmdline);
  }
  return found;
}

std::string random_marker() {
  std::random_device rd;
  return "LF_LIFETIME_MARK=" + std::to_string(rd()) + std::to_string(rd());
}

// Everything under `root` whose name shows a browser's own folders.
std::vector<std::string> browser_leftovers(const fs::path& root) {
  std::vector<std::string> found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("org.chromium.") || name.starts_with("scoped_dir") ||
        name == "chromium-headless" || name == "chromium" || name.starts_with("browser_run_") ||
        name.starts_with("lumaframe_cdp_"))
      found.push_back(it->path().string());
  }
  return found;
}

// A browser that never answers (it keeps the crawl waiting in its DOM dump).
fs::path stuck_browser(const fs::path& scratch) {
  const fs::path folder = scratch / "stuck";
  fs::create_directories(folder);
  test::write_text(folder / "microsoft-edge", "#!/bin/sh\nexec /bin/sleep 120\n");
  ::chmod((folder / "microsoft-edge").c_str(), 0755);
  return folder;
}

struct Moment {
  const char* name;
  std::function<std::string(const fs::path& scratch)> path_env;
  const char* command_line_part;  // the browser run to wait for before the kill
};

TEST(BrowserLifetime, NoChildOutlivesAProgramKilledMidCrawl) {
  const Moment moments[] = {
      {"a browser stuck in its DOM dump",
       [](const fs::path& scratch) {
         return stuck_browser(scratch).string() + ":" + test::tools_only_path(scratch).string();
       },
       "sleep 120"},
      {"the DevTools browser", [](const fs::path&) { return test::browser_path(); },
       "--remote-debugging-port=0"},
  };
  for (const auto& moment : moments) {
    SCOPED_TRACE(moment.name);
    ScratchDir scratch;
    test::LoopbackServer site;
    test::serve_shop(site, scratch.path);
    const fs::path home = scratch.path / "home";
    fs::create_directories(home);
    const std::string marker = random_marker();
    const json args = {{"url", site.url("/")}, {"lang", "en"}};
    ChildProcess harness = ChildProcess::start(
        "env",
        {marker, "PATH=" + moment.path_env(scratch.path), "TMPDIR=" + scratch.path.string(),
         "HOME=" + home.string(), test::invoke_path().string(), "crawl_url", args.dump()},
        Output::discard);

    bool seen = false;
    for (int i = 0; i < 2400 && !seen; ++i) {
      for (const auto& [pid, cmdline] : marked_processes(marker))
        seen = seen || cmdline.find(moment.command_line_part) != std::string::npos;
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(seen) << "the browser never started";
    ::kill(harness.pid(), SIGKILL);
    test::run_task(harness.wait());

    std::vector<std::pair<pid_t, std::string>> survivors;
    for (int i = 0; i < 100; ++i) {
      survivors = marked_processes(marker);
      if (survivors.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (const auto& [pid, cmdline] : survivors) {
      ADD_FAILURE() << "still running: " << pid << " " << cmdline;
      ::kill(pid, SIGKILL);
    }

    // What the killed run could not remove goes with the next crawl.
    const auto next = test::run_harness("crawl_url", args,
                                        test::tools_only_path(scratch.path).string(), scratch.path);
    EXPECT_TRUE(next.ok) << next.error;
    EXPECT_EQ(browser_leftovers(scratch.path), std::vector<std::string>{});
  }
}

TEST(BrowserLifetime, ACrawlLeavesNoBrowserFolders) {
  ScratchDir scratch;
  test::LoopbackServer site;
  test::serve_shop(site, scratch.path);
  const fs::path tmp = scratch.path / "tmp";
  const fs::path home = scratch.path / "home";
  fs::create_directories(tmp);
  fs::create_directories(home);
  const json args = {{"url", site.url("/")}, {"lang", "en"}};
  const test::InvokeRun run = test::run_invoke(
      "crawl_url", args.dump(),
      {"PATH=" + test::browser_path(), "TMPDIR=" + tmp.string(), "HOME=" + home.string(),
       "XDG_CACHE_HOME=" + (home / ".cache").string(),
       "XDG_CONFIG_HOME=" + (home / ".config").string()});
  ASSERT_EQ(run.answer_kind, "ok") << run.answer << "\n" << run.stderr_text;
  // The crawl used a browser for both its DOM dump and its screenshots: over DevTools, or, when a
  // loaded machine let DevTools miss its bounds, in the browser's screenshot mode.
  const bool over_devtools =
      run.stderr_text.find("[screenshot] CDP capture succeeded via ") != std::string::npos;
  const bool in_screenshot_mode =
      run.stderr_text.find("[screenshot] CDP capture failed via chromium: ") != std::string::npos &&
      run.stderr_text.find("[screenshot] chromium exit ") == std::string::npos;
  EXPECT_TRUE(over_devtools || in_screenshot_mode) << run.stderr_text;
  EXPECT_EQ(run.stderr_text.find("[crawl] Edge dump-dom failed"), std::string::npos);
  EXPECT_EQ(browser_leftovers(scratch.path), std::vector<std::string>{});
  // The temporary folder holds the program's own folder and nothing else.
  std::vector<std::string> in_tmp;
  for (const auto& entry : fs::directory_iterator(tmp))
    in_tmp.push_back(entry.path().filename().string());
  EXPECT_EQ(in_tmp, std::vector<std::string>{"lumaframe-" + std::to_string(::geteuid())});
}

}  // namespace
}  // namespace lf
