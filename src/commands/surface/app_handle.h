// The application handle: how a long command reaches the page while it runs.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lf {

struct AppHandle {
  // Sends a named event with a JSON payload to every window, in the order sent. Thread-safe.
  std::function<void(std::string_view event, std::string payload_json)> send_event;
};

// Sends one "progress" event {"message","percent","step"}; never fails as far as the caller sees.
void emit_progress(const AppHandle& app, std::string_view step, unsigned percent,
                   std::string_view message);

}  // namespace lf
