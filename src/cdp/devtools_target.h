// Finding a freshly started browser's DevTools endpoint: the port it wrote into its profile
// folder, and a new blank page target's WebSocket address.
#pragma once

#include "platform/runtime.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace lf {

inline constexpr std::chrono::milliseconds PORT_FILE_POLL_INTERVAL{150};
inline constexpr std::chrono::seconds PORT_FILE_LIMIT{15};
// Bound on the "/json/new" request.
inline constexpr std::chrono::seconds NEW_TARGET_LIMIT{10};

// The port of a `DevToolsActivePort` file's text, once the file is complete: its first line
// (trimmed) is a port and a second line exists.
std::optional<std::uint16_t> port_from_port_file(const std::string& text);

// Polls `DevToolsActivePort` in the profile folder every 150 ms; fails after 15 s with
// "timeout waiting for DevToolsActivePort — browser may not support --remote-debugging-port".
Task<std::uint16_t> wait_for_devtools_port(std::filesystem::path profile_dir);

// PUT http://127.0.0.1:<port>/json/new?about:blank and gives the new target's
// "webSocketDebuggerUrl"; fails with the "PUT /json/new: …" / "/json/new …" texts.
Task<std::string> open_blank_target(std::uint16_t port);

// "405 Method Not Allowed"; just the number for a code without a standard reason phrase.
std::string status_with_reason(long status);

}  // namespace lf
