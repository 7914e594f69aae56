/*
 * Prepares a private folder for one browser run, with tmp, cache and config subfolders.
 * environment() passes these to the browser as TMPDIR, XDG_CACHE_HOME and XDG_CONFIG_HOME, and the
 * destructor deletes them. Before creating it, the constructor sweeps leftovers from earlier runs.
 * When the tmp path is too long for the browser's socket path, a short folder is made directly
 * under /tmp instead and held open as in use for the object's lifetime.
 */
#include "commands/capture/browser_run_folder.h"

#include "platform/files.h"

#include <atomic>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lf {

namespace fs = std::filesystem;

namespace {

// The browser makes "org.chromium.Chromium.XXXXXX/SingletonSocket" (46 bytes) in its temporary
// folder, and a local socket's path holds at most 107 bytes.
constexpr std::size_t longest_browser_tmp = 60;

std::string short_tmp_prefix() { return "lumaframe-" + std::to_string(::geteuid()) + "-b"; }

}  // namespace

void remove_browser_tmp_leftovers() {
  const std::string short_prefix = short_tmp_prefix();
  remove_leftovers("/tmp", {{short_prefix, "_", true, "", S_IFDIR}});
}

BrowserRunFolder::BrowserRunFolder() {
  // The counter is shared by every instance, so several folders made in one process get distinct
  // names.
  static std::atomic<unsigned> runs{0};
  const fs::path temp = temp_dir();
  remove_leftovers(temp, {browser_run_folder_name, devtools_profile_name});
  remove_browser_tmp_leftovers();
  fs::path folder =
      temp / (own_pid_name(browser_run_folder_name) + std::to_string(runs.fetch_add(1)));
  std::error_code ec;
  fs::remove_all(folder, ec);
  // If creation fails, path stays empty, so environment() returns nothing and the destructor does
  // nothing.
  if (!fs::create_directory(folder, ec)) return;
  for (const char* sub : {"tmp", "cache", "config"}) fs::create_directory(folder / sub, ec);
  path = std::move(folder);
  browser_tmp = path / "tmp";
  // 60 bytes plus a separator plus the browser's 46-byte name stays within the 107-byte socket
  // path limit.
  if (browser_tmp.native().size() <= longest_browser_tmp) return;
  std::string pattern = "/tmp/" + short_tmp_prefix() + process_id_text() + "_XXXXXX";
  if (!::mkdtemp(pattern.data())) return;
  // Held while the browser runs, so no other run's sweep takes it for a killed run's.
  const int lock = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (lock >= 0 && hold_as_in_use(lock, pattern, false)) {
    browser_tmp = pattern;
    browser_tmp_lock = lock;
  } else if (lock >= 0) {
    ::close(lock);
  }
}

BrowserRunFolder::~BrowserRunFolder() {
  if (path.empty()) return;
  std::error_code ignored;
  // A tmp folder inside path goes away with path; only the one made under /tmp needs removing on
  // its own.
  if (!browser_tmp.empty() && browser_tmp.parent_path() != path) fs::remove_all(browser_tmp, ignored);
  if (browser_tmp_lock >= 0) ::close(browser_tmp_lock);
  fs::remove_all(path, ignored);
}

std::vector<std::string> BrowserRunFolder::environment() const {
  if (path.empty()) return {};
  return {"TMPDIR=" + browser_tmp.string(), "XDG_CACHE_HOME=" + (path / "cache").string(),
          "XDG_CONFIG_HOME=" + (path / "config").string()};
}

}  // namespace lf
