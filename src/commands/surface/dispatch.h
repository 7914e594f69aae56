// The command surface: the nine command names and how a page call reaches its body.
#pragma once

#include "commands/surface/app_handle.h"
#include "platform/runtime.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace lf {

// One answer to a page call: the command's value as JSON text, or a JSON string with the error.
struct Answer {
  bool ok = false;
  std::string json;
};

// Answers a call. The bridge may call it from any thread; the dispatcher calls it at most once.
using Resolver = std::function<void(Answer)>;

struct CommandCall {
  std::string name;
  // The argument object as parsed by the bridge; nullopt when the call carried raw bytes.
  std::optional<nlohmann::json> args;
  AppHandle app;
  Resolver resolve;
};

// The text the shell answers for a name the dispatcher refuses.
std::string command_not_found_text(const std::string& name);

// Takes over a call whose name is one of the nine and returns true (answered at once, or by a
// task spawned on `workers`); returns false for any other name, leaving the call untouched.
bool dispatch_command(asio::any_io_executor workers, CommandCall& call);

}  // namespace lf
