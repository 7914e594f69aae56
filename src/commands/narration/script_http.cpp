#include "commands/narration/script_http.h"

#include "platform/failure.h"

#include <chrono>
#include <exception>

namespace lf {

Task<PostOutcome> post_json(std::string url, HttpHeaders headers, const nlohmann::json& body,
                            std::vector<long> decided_by_status) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = std::move(headers);
  // Page text can hold anything; a stray invalid byte must not stop the request.
  request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  request.timeout = std::chrono::seconds(15);
  request.decided_by_status = std::move(decided_by_status);
  try {
    co_return co_await http_send(std::move(request));
  } catch (const std::exception& e) {
    co_return error_text(e);
  }
}

}  // namespace lf
