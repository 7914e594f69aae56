// The DevTools request/reply exchange over one CdpSession: numbered commands, a deadline per
// awaited message, events set aside while a command waits, and waiting for a named event.
// Failures throw lf::Failure with the whole error text.
#pragma once

#include "cdp/ws_client.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace lf {

// How long a command waits for each message before it gives up.
inline constexpr std::chrono::steady_clock::duration CDP_MESSAGE_DEADLINE = std::chrono::seconds(30);

// Sends {"id","method","params"} and gives the reply's "result" (an empty object when it has
// none). Fails with "CDP command '<method>' timed out after 30s" when no message arrives within
// `message_deadline` (every message restarts it), "CDP error for <method>: <error JSON>", or the
// connection's error text; the command's write has the same deadline. Events read meanwhile are
// appended to `conn.events`.
// `message_deadline` exists so tests need not wait 30 s; production code keeps the default.
Task<nlohmann::json> cdp_send_command(
    CdpSession& conn, const std::string& method, const nlohmann::json& params,
    std::chrono::steady_clock::duration message_deadline = CDP_MESSAGE_DEADLINE);

// Waits until an event named `name` arrives (or is already set aside), `limit` at most for the
// whole wait. Never fails: a read error is written to standard error, a time-out is silent.
Task<void> wait_for_event(CdpSession& conn, const std::string& name,
                          std::chrono::steady_clock::duration limit);

// "Runtime.evaluate" with {"expression", "returnByValue": true}; the page value is at the JSON
// pointer "/result/value" of the result.
Task<nlohmann::json> cdp_evaluate(CdpSession& conn, const std::string& expression);

// The page's scroll height; 0 when the page reports anything but a non-negative integer.
Task<std::uint32_t> cdp_page_height(CdpSession& conn);

// The value at "/result/value" of an evaluation result when it is a non-negative integer.
std::optional<std::uint64_t> evaluated_count(const nlohmann::json& result);

}  // namespace lf
