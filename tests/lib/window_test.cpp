// The real program under the X server: its window, the page from the embedded files, and page
// calls through the bridge and back (driven by the program's LUMAFRAME_BRIDGE_PROBE hook).
#include "shell_program.h"
#include "support/process_cap.h"
#include "support/test_env.h"
#include "x11_windows.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace lf::test {
namespace {

// The full path of an executable on PATH, or empty.
fs::path find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / name;
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

using nlohmann::json;
using namespace std::chrono_literals;

const std::string MAIN_TITLE = "Lumaframe \u2014 Paste a URL, get a video";

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// "[probe] LABEL REST" lines of standard error, by label (first one wins).
std::map<std::string, std::string> probe_results(const std::string& err) {
  std::map<std::string, std::string> out;
  std::istringstream lines(err);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("[probe] ", 0) != 0) continue;
    const std::string rest = line.substr(8);
    const auto space = rest.find(' ');
    const std::string label = rest.substr(0, space);
    if (!out.count(label)) out[label] = space == std::string::npos ? "" : rest.substr(space + 1);
  }
  return out;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The page's log lines (as the probe reports them) that say the secrets will be forgotten: a
// warning naming the program, in whichever UI language the page shows.
size_t secrets_notices(const std::map<std::string, std::string>& probe) {
  size_t n = 0;
  for (const auto& line : json::parse(probe.at("log"))) {
    const std::string text = line.get<std::string>();
    if (text.find("\u26a0\ufe0f") != std::string::npos && text.find("Lumaframe") != std::string::npos) ++n;
  }
  return n;
}

// A desktop whose default handler for web, mail and phone links writes the address to a file,
// so that opening a link is seen without starting a browser.
void install_link_recorder(const fs::path& home, const fs::path& record) {
  const fs::path script = home / "record-link";
  write_text(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.string() + "'\n");
  fs::permissions(script, fs::perms::owner_all);
  write_text(home / "data" / "applications" / "lf-link-recorder.desktop",
             "[Desktop Entry]\nType=Application\nName=Link recorder\nExec=" + script.string() +
                 " %u\nNoDisplay=true\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
                 "x-scheme-handler/mailto;x-scheme-handler/tel;\n");
  std::string defaults = "[Default Applications]\n";
  for (const char* kind : {"http", "https", "mailto", "tel"})
    defaults += std::string("x-scheme-handler/") + kind + "=lf-link-recorder.desktop\n";
  write_text(home / "config" / "mimeapps.list", defaults);
}

std::map<std::string, std::string> shell_env(const fs::path& home) {
  std::map<std::string, std::string> env;
  for (const char* keep : {"PATH", "DISPLAY", "XAUTHORITY", "LANG"})
    if (const char* v = std::getenv(keep)) env[keep] = v;
  env["HOME"] = home.string();
  env["XDG_DATA_HOME"] = (home / "data").string();
  env["XDG_CONFIG_HOME"] = (home / "config").string();
  env["XDG_CACHE_HOME"] = (home / "cache").string();
  env["XDG_RUNTIME_DIR"] = (home / "runtime").string();
  env["TMPDIR"] = (home / "tmp").string();
  // No secret service here: the shell must fall back to memory (and never reach the tester's
  // own keyring).
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (home / "no-bus").string();
  env["GTK_A11Y"] = "none";
  env["NO_AT_BRIDGE"] = "1";
  return env;
}

std::string embedded_title() {
  const std::string html = read_text(fs::path(LUMAFRAME_EMBEDDED_UI_DIR) / "index.html");
  std::smatch m;
  if (std::regex_search(html, m, std::regex("<title>([^<]*)</title>", std::regex::icase)))
    return m[1];
  return "";
}

std::optional<XWindowInfo> window_titled(pid_t pid, const std::string& title) {
  for (const auto& w : mapped_windows_of(pid))
    if (w.title == title) return w;
  return std::nullopt;
}

// Polls the X server until the program shows a window titled `title`.
std::optional<XWindowInfo> await_window(pid_t pid, const std::string& title) {
  for (int i = 0; i < 600; ++i) {
    if (auto w = window_titled(pid, title)) return w;
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

// The boxes are modal, so only the newest takes a close request; keep asking until none is left.
void close_message_boxes(pid_t pid) {
  for (int i = 0; i < 200 && window_titled(pid, "Lumaframe"); ++i) {
    for (const auto& w : mapped_windows_of(pid))
      if (w.title == "Lumaframe") request_close(w.id);
    std::this_thread::sleep_for(100ms);
  }
}

class ShellWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
    home = scratch.path;
    fs::create_directories(home / "tmp");
    fs::create_directories(home / "cache");
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
  }
  ScratchDir scratch;
  fs::path home;
};

TEST_F(ShellWindow, OpensTheWindowOnTheEmbeddedPageAndAnswersPageCalls) {
  const fs::path opened = home / "opened-links.txt";
  install_link_recorder(home, opened);
  auto env = shell_env(home);
  env["LUMAFRAME_BRIDGE_PROBE"] = "1";
  env["LUMAFRAME_SERVICE_URL"] = "http://127.0.0.1:9/service/";
  ShellProgram program;
  start_shell(program, env, home);

  // The window: title, size, minimum size, centred on the screen.
  const auto window = await_window(program.pid, MAIN_TITLE);
  ASSERT_TRUE(window) << program.err_text();
  EXPECT_EQ(window->width, 1200);
  EXPECT_EQ(window->height, 800);
  EXPECT_TRUE(window->has_min_size);
  EXPECT_EQ(window->min_width, 900);
  EXPECT_EQ(window->min_height, 600);
  const XScreenSize screen = screen_size();
  if (screen.width >= 1200 && screen.height >= 800) {
    EXPECT_NEAR(window->x, (screen.width - 1200) / 2, 1);
    EXPECT_NEAR(window->y, (screen.height - 800) / 2, 1);
  }

  // The probe runs once the page has loaded; it ends with a confirm box left open.
  ASSERT_TRUE(program.wait_for_err("[probe] alert returned", 120s)) << program.err_text();
  // Closing the message boxes: the confirm resolves false.
  for (int i = 0; i < 100 && !window_titled(program.pid, "Lumaframe"); ++i)
    std::this_thread::sleep_for(50ms);
  // A picture of the window with its boxes for the test log, once the page has painted.
  std::this_thread::sleep_for(1500ms);
  const fs::path artifacts = fs::path(LUMAFRAME_BINARY_DIR) / "test-artifacts";
  fs::create_directories(artifacts);
  const std::string shot = (artifacts / "lumaframe_main_window.png").string();
  std::system(("import -window root '" + shot + "' >/dev/null 2>&1").c_str());
  close_message_boxes(program.pid);
  ASSERT_TRUE(program.wait_for_err("[probe] done", 60s)) << program.err_text();

  const std::string err = program.err_text();
  const auto r = probe_results(err);
  ASSERT_EQ(r.count("error"), 0u) << err;

  const json page = json::parse(r.at("page"));
  EXPECT_EQ(page["href"], "lumaframe://app/index.html");
  EXPECT_EQ(page["title"], embedded_title());
  EXPECT_EQ(page["charset"], "UTF-8");
  EXPECT_EQ(page["bridge"], "object");
  EXPECT_EQ(page["serviceBase"], "http://127.0.0.1:9/service");

  // The page's module scripts and style sheets came from the embedded files.
  const json resources = json::parse(r.at("resources"));
  EXPECT_FALSE(resources["modules"].empty());
  for (const auto& [src, outcome] : resources["modules"].items()) EXPECT_EQ(outcome, "ok") << src;
  for (const auto& sheet : resources["sheets"]) EXPECT_TRUE(sheet[1].get<bool>()) << sheet[0];

  // Served from the embedded files with their types; a missing file is a 404.
  std::vector<json> fetches;
  for (std::istringstream lines(err); !lines.eof();) {
    std::string line;
    std::getline(lines, line);
    if (line.rfind("[probe] fetch ", 0) == 0) fetches.push_back(json::parse(line.substr(14)));
  }
  ASSERT_EQ(fetches.size(), 2u);
  EXPECT_EQ(fetches[0]["status"], 200);
  EXPECT_EQ(fetches[0]["type"], "text/html; charset=utf-8");
  EXPECT_EQ(fetches[0]["length"].get<size_t>() > 0, true);
  EXPECT_EQ(fetches[1]["status"], 404);

  // Calls through the bridge and back.
  ASSERT_EQ(r.at("check_env").substr(0, 3), "ok ");
  const json env_check = json::parse(r.at("check_env").substr(3));
  EXPECT_TRUE(env_check.contains("ffmpeg") && env_check.contains("tts") &&
              env_check.contains("browser"));
  EXPECT_EQ(r.at("get_temp_dir"),
            "ok " + json((home / "tmp" / ("lumaframe-" + std::to_string(::geteuid()))).string()).dump());
  EXPECT_EQ(r.at("unknown"), "err \"Command no_such_command not found\"");
  EXPECT_EQ(r.at("case"), "err \"Command Check_env not found\"");
  const std::string missing =
      "err \"invalid args `path` for command `open_path`: command open_path missing required key "
      "path\"";
  EXPECT_EQ(r.at("missing_key"), missing);
  EXPECT_EQ(r.at("not_object"), missing);
  EXPECT_EQ(r.at("bytes"),
            "err \"invalid args `path` for command `open_path`: command open_path expected a "
            "value for key path but the IPC call used a bytes payload\"");
  // Half an emoji in a page's string arrives as U+FFFD, in the arguments and the command's name.
  EXPECT_EQ(r.at("lone_surrogate"), "err " + json("/nonexistent/x\uFFFD: path not found").dump());
  EXPECT_EQ(r.at("lone_surrogate_name"), "err \"Command check_env\uFFFD not found\"");
  const json concurrent = json::parse(r.at("concurrent"));
  ASSERT_EQ(concurrent.size(), 8u);
  for (const auto& c : concurrent) EXPECT_NE(c.get<std::string>().find(":fulfilled"), std::string::npos);

  // Secrets: kept in memory here, said once, never shown.
  EXPECT_EQ(json::parse(r.at("secrets")), json::parse(R"({"roundTrip":true,"removed":true})"));
  EXPECT_EQ(r.at("lone_surrogate_secret"), "\"x\uFFFDy\"");
  EXPECT_EQ(count_of(err, "[Lumaframe] no secret service answered"), 1u) << err;
  EXPECT_EQ(secrets_notices(r), 1u) << r.at("log");
  EXPECT_EQ(err.find("probe-secret-value"), std::string::npos);
  EXPECT_EQ(program.out_text().find("probe-secret-value"), std::string::npos);

  // New-window links of the four kinds go to the desktop; the others stay with the webview.
  EXPECT_EQ(json::parse(r.at("links")), json::parse("[true,true,true,false,false,false]"));
  for (int i = 0; i < 200 && count_of(read_text(opened), "\n") < 3; ++i)
    std::this_thread::sleep_for(50ms);
  const std::string links = read_text(opened);
  EXPECT_NE(links.find("https://example.com/a\n"), std::string::npos) << links;
  EXPECT_NE(links.find("mailto:someone@example.com\n"), std::string::npos) << links;
  EXPECT_NE(links.find("tel:+15551234\n"), std::string::npos) << links;
  EXPECT_EQ(links.find("example.com/b"), std::string::npos) << links;

  EXPECT_EQ(r.at("confirm"), "false");

  // The webview keeps its data under the identifier's folder.
  EXPECT_TRUE(fs::is_directory(home / "data" / "app.lumaframe.desktop"));

  // Closing the window ends the program with status 0.
  request_close(window->id);
  ASSERT_TRUE(program.wait_exit(60s)) << "the program did not end after its window closed";
  EXPECT_EQ(program.exit_status, 0) << program.err_text();
}

TEST_F(ShellWindow, KeepsThePageLocalStorageBetweenRuns) {
  auto env = shell_env(home);
  env["LUMAFRAME_BRIDGE_PROBE"] = "1";
  std::string marks[2];
  for (int run = 0; run < 2; ++run) {
    ShellProgram program;
    start_shell(program, env, home);
    ASSERT_TRUE(program.wait_for_err("[probe] alert returned", 120s)) << program.err_text();
    const auto r = probe_results(program.err_text());
    const json before = json::parse(r.at("storage"))["before"];
    if (run == 0) EXPECT_TRUE(before.is_null());
    else EXPECT_EQ(before, marks[0]);
    marks[run] = json::parse(r.at("storage-mark")).get<std::string>();
    for (int i = 0; i < 100 && !window_titled(program.pid, "Lumaframe"); ++i)
      std::this_thread::sleep_for(50ms);
    close_message_boxes(program.pid);
    const auto window = await_window(program.pid, MAIN_TITLE);
    ASSERT_TRUE(window);
    request_close(window->id);
    ASSERT_TRUE(program.wait_exit(60s));
    EXPECT_EQ(program.exit_status, 0);
  }
}

TEST_F(ShellWindow, KeepsSecretsInTheDesktopSecretServiceWhenOneAnswers) {
  const auto bus = find_on_path("dbus-run-session");
  const auto keyring = find_on_path("gnome-keyring-daemon");
  if (bus.empty() || keyring.empty())
    GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";
  // A private session bus with an unlocked keyring; the script becomes the program (exec), so
  // the pid it writes is the program's own.
  const fs::path pid_file = home / "program.pid";
  const fs::path script = home / "with-keyring.sh";
  write_text(script, "#!/bin/sh\nprintf 'test-keyring-password' | '" + keyring.string() +
                         "' --unlock --components=secrets >/dev/null 2>&1\n"
                         "echo $$ > '" + pid_file.string() + "'\nexec '" LUMAFRAME_PROGRAM "'\n");
  fs::permissions(script, fs::perms::owner_all);
  auto env = shell_env(home);
  env.erase("DBUS_SESSION_BUS_ADDRESS");
  env["LUMAFRAME_BRIDGE_PROBE"] = "1";
  ShellProgram program;
  start_command(program, {bus.string(), "--", script.string()}, env, home);
  ASSERT_TRUE(program.wait_for_err("[probe] alert returned", 120s)) << program.err_text();

  const std::string err = program.err_text();
  const auto r = probe_results(err);
  EXPECT_EQ(json::parse(r.at("secrets")), json::parse(R"({"roundTrip":true,"removed":true})"));
  EXPECT_EQ(err.find("no secret service answered"), std::string::npos) << err;
  EXPECT_EQ(secrets_notices(r), 0u) << r.at("log");
  EXPECT_EQ(err.find("probe-secret-value"), std::string::npos);
  EXPECT_TRUE(fs::exists(home / "data" / "keyrings"));

  const pid_t pid = std::stoi(read_text(pid_file));
  for (int i = 0; i < 100 && !window_titled(pid, "Lumaframe"); ++i)
    std::this_thread::sleep_for(50ms);
  close_message_boxes(pid);
  if (const auto window = await_window(pid, MAIN_TITLE)) request_close(window->id);
  ASSERT_TRUE(program.wait_exit(60s));
}

// Where our own temporary folder is not private, every run uses a fallback folder of its own:
// the start removes the one a killed run left, and closing the window removes the run's own.
// What the user keeps in one (a video in the output folder's fallback) stays, and so does its
// folder.
TEST_F(ShellWindow, StartRemovesAKilledRunsFallbackFolderAndTheEndItsOwn) {
  const fs::path tmp = home / "tmp";
  const std::string own = "lumaframe-" + std::to_string(::geteuid());
  fs::create_directories(tmp / own);
  chmod((tmp / own).c_str(), 0777);
  const fs::path killed = tmp / (own + "-Kill01");
  const std::string pid = std::to_string(ended_process_id());
  write_text(killed / ("lumaframe_pid_" + pid), "");
  write_text(killed / ("lumaframe_tmp_" + pid + ".mp4"), "left behind");
  write_text(killed / "lumaframe_shots" / (".lumaframe-" + pid + "-0.part"), "left behind");
  const fs::path kept = tmp / (own + "-Kept01");
  const std::string kept_pid = std::to_string(ended_process_id());
  write_text(kept / ("lumaframe_pid_" + kept_pid), "");
  write_text(kept / "Lumaframe" / "video.mp4", "the user's video");

  ShellProgram program;
  start_shell(program, shell_env(home), home);
  const auto window = await_window(program.pid, MAIN_TITLE);
  ASSERT_TRUE(window) << program.err_text();
  EXPECT_FALSE(fs::exists(killed));
  request_close(window->id);
  ASSERT_TRUE(program.wait_exit(60s));
  EXPECT_EQ(program.exit_status, 0) << program.err_text();
  std::vector<std::string> fallbacks;
  for (const auto& entry : fs::directory_iterator(tmp))
    if (entry.path().filename().string().starts_with(own + "-"))
      fallbacks.push_back(entry.path().filename().string());
  EXPECT_EQ(fallbacks, std::vector<std::string>{own + "-Kept01"}) << program.err_text();
  EXPECT_EQ(read_text(kept / "Lumaframe" / "video.mp4"), "the user's video");
  EXPECT_FALSE(fs::exists(kept / ("lumaframe_pid_" + kept_pid)));
}

// As an ordinary user whose processes are capped (`ulimit -u`) below the threads the program
// needs, the start fails with a message rather than aborting. The cap leaves room for the one
// thread WebKit's allocator starts while the libraries load (without it the program ends
// before any code of its own runs), and for no worker.
TEST(ShellStart, WithTooFewThreadsEndsWithStatus101AndSaysWhy) {
  if (!running_as_root()) GTEST_SKIP() << "running as a user of its own needs root";
  ScratchDir scratch;
  const uid_t user = unused_user_id();
  fs::create_directories(scratch.path / "home");
  give_to_user(scratch.path / "home", user);
  std::map<std::string, std::string> env;
  for (const char* keep : {"PATH", "DISPLAY"})
    if (const char* v = std::getenv(keep)) env[keep] = v;
  env["HOME"] = (scratch.path / "home").string();
  env["TMPDIR"] = (scratch.path / "home").string();
  std::vector<std::string> argv = as_user_with_process_cap(user, 2);
  argv.push_back(LUMAFRAME_PROGRAM);
  ShellProgram program;
  start_command(program, argv, env, scratch.path);
  ASSERT_TRUE(program.wait_exit(60s));
  EXPECT_EQ(program.exit_status, 101);
  EXPECT_EQ(program.err_text(),
            "error while running the Lumaframe application: could not start a thread: Resource "
            "temporarily unavailable\n");
}

TEST(ShellStart, WithoutADisplayEndsWithStatus101AndSaysWhy) {
  ScratchDir scratch;
  std::map<std::string, std::string> env;
  if (const char* path = std::getenv("PATH")) env["PATH"] = path;
  env["HOME"] = scratch.path.string();
  ShellProgram program;
  start_shell(program, env, scratch.path);
  ASSERT_TRUE(program.wait_exit(60s));
  EXPECT_EQ(program.exit_status, 101);
  EXPECT_NE(program.err_text().find("error while running the Lumaframe application"),
            std::string::npos)
      << program.err_text();
}

}  // namespace
}  // namespace lf::test
