#include "commands/capture/browser_run_folder.h"

#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <optional>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace lf {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view run_prefix = "browser_run_";
constexpr std::string_view profile_prefix = "lumaframe_cdp_";
// The browser makes "org.chromium.Chromium.XXXXXX/SingletonSocket" (46 bytes) in its temporary
// folder, and a local socket's path holds at most 107 bytes.
constexpr std::size_t longest_browser_tmp = 60;

std::string short_tmp_prefix() { return "lumaframe-" + std::to_string(::geteuid()) + "-b"; }

// The process id a leftover name starts with ("<pid>" or "<pid>_<n>"), when it has one.
std::optional<pid_t> owner_of(std::string_view rest) {
  pid_t pid = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (error != std::errc() || pid <= 0 || (end != rest.data() + rest.size() && *end != '_'))
    return std::nullopt;
  return pid;
}

bool process_ended(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Run folders and profiles of programs that were killed before they could remove them.
void remove_leftovers(const fs::path& folder, const std::string& short_prefix = {}) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::optional<pid_t> owner;
    if (!short_prefix.empty()) {
      if (name.starts_with(short_prefix))
        owner = owner_of(std::string_view(name).substr(short_prefix.size()));
    } else if (name.starts_with(run_prefix))
      owner = owner_of(std::string_view(name).substr(run_prefix.size()));
    if (short_prefix.empty() && name.starts_with(profile_prefix))
      owner = owner_of(std::string_view(name).substr(profile_prefix.size()));
    if (!owner || !process_ended(*owner)) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

}  // namespace

BrowserRunFolder::BrowserRunFolder() {
  static std::atomic<unsigned> runs{0};
  const fs::path temp = temp_dir();
  remove_leftovers(temp);
  remove_leftovers("/tmp", short_tmp_prefix());
  fs::path folder = temp / (std::string(run_prefix) + process_id_text() + "_" +
                            std::to_string(runs.fetch_add(1)));
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (!fs::create_directory(folder, ec)) return;
  for (const char* sub : {"tmp", "cache", "config"}) fs::create_directory(folder / sub, ec);
  path = std::move(folder);
  browser_tmp = path / "tmp";
  if (browser_tmp.native().size() <= longest_browser_tmp) return;
  std::string pattern = "/tmp/" + short_tmp_prefix() + process_id_text() + "_XXXXXX";
  if (::mkdtemp(pattern.data())) browser_tmp = pattern;
}

BrowserRunFolder::~BrowserRunFolder() {
  if (path.empty()) return;
  std::error_code ignored;
  if (!browser_tmp.empty() && browser_tmp.parent_path() != path) fs::remove_all(browser_tmp, ignored);
  fs::remove_all(path, ignored);
}

std::vector<std::string> BrowserRunFolder::environment() const {
  if (path.empty()) return {};
  return {"TMPDIR=" + browser_tmp.string(), "XDG_CACHE_HOME=" + (path / "cache").string(),
          "XDG_CONFIG_HOME=" + (path / "config").string()};
}

}  // namespace lf
