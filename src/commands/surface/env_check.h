// The environment check and the browser candidates.
#pragma once

#include "commands/surface/records.h"
#include "platform/runtime.h"

#include <array>
#include <string>
#include <vector>

namespace lf {

// Tried in this order by the check, the DOM dump and the screenshots. An entry holding a '/'
// is a path; any other is a bare name searched on PATH.
inline constexpr std::array<const char*, 8> BROWSER_CANDIDATES = {
    "microsoft-edge", "microsoft-edge-stable", "/opt/microsoft/msedge/msedge",
    "google-chrome",  "google-chrome-stable",  "/opt/google/chrome/chrome",
    "chromium",       "chromium-browser",
};

bool is_path_candidate(const std::string& entry);

// True when the program started and exited with status 0 (bounded at 10 s).
Task<bool> command_succeeds(std::string program, std::vector<std::string> args);

Task<EnvCheck> check_env();

}  // namespace lf
