// A folder for one browser run: the browser's own temporary, cache and settings folders point
// into it, so everything the run leaves goes with it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lf {

struct BrowserRunFolder {
  // Makes `browser_run_<pid>_<n>` in the temporary folder (and first removes the run folders and
  // DevTools profiles that ended programs left behind). Without it, `path` stays empty and the
  // browser runs with the program's environment.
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
};

}  // namespace lf
