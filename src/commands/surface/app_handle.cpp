#include "commands/surface/app_handle.h"

#include <nlohmann/json.hpp>

namespace lf {

void emit_progress(const AppHandle& app, std::string_view step, unsigned percent,
                   std::string_view message) {
  // A sorted map: written as {"message":…,"percent":…,"step":…}.
  nlohmann::json payload = nlohmann::json::object();
  payload["step"] = std::string(step);
  payload["percent"] = percent;
  payload["message"] = std::string(message);
  if (!app.send_event) return;
  try {
    app.send_event("progress", payload.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace));
  } catch (...) {
    // A failed send changes neither the command's course nor its answer.
  }
}

}  // namespace lf
