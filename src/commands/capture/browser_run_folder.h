// A folder for one browser run: the browser's own temporary, cache and settings folders point
// into it, so everything the run leaves goes with it.
#pragma once

#include "platform/leftovers.h"

#include <filesystem>
#include <string>
#include <vector>

namespace lf {

// In the temporary folder: the run folders ("browser_run_<pid>_<n>") and the DevTools profiles.
inline constexpr PidName browser_run_folder_name{"browser_run_", "_", true};
inline constexpr PidName devtools_profile_name{"lumaframe_cdp_", ""};

// Removes the browsers' short temporary folders in /tmp that no run holds any more.
void remove_browser_tmp_leftovers();

struct BrowserRunFolder {
  // Makes `browser_run_<pid>_<n>` in the temporary folder (and first removes the run folders,
  // DevTools profiles and short temporary folders that ended programs left behind). Without it,
  // `path` stays empty and the browser runs with the program's environment.
  BrowserRunFolder();
  ~BrowserRunFolder();  // removes the folder with its contents
  BrowserRunFolder(const BrowserRunFolder&) = delete;
  BrowserRunFolder& operator=(const BrowserRunFolder&) = delete;

  // TMPDIR, XDG_CACHE_HOME and XDG_CONFIG_HOME inside the folder, for the browser's environment.
  std::vector<std::string> environment() const;

  std::filesystem::path path;
  // The browser's own temporary folder: `tmp` inside `path`, or, when that path is too long for
  // the browser's local sockets, a fresh private `lumaframe-<uid>-b<pid>-*` folder in /tmp.
  std::filesystem::path browser_tmp;
  int browser_tmp_lock = -1;  // held on the folder in /tmp while it is in use
};

}  // namespace lf
