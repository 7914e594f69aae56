#include "commands/narration/script_http.h"

#include <chrono>
#include <exception>
#include <string_view>

namespace lf {

namespace {

// What HTTP allows in a header value: no control characters but the tab. A token or key
// holding a line break would otherwise add headers of its own.
bool is_valid_header_value(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

}  // namespace

Task<PostOutcome> post_json(std::string url, HttpHeaders headers, const nlohmann::json& body) {
  for (const auto& [name, value] : headers)
    if (!is_valid_header_value(value)) co_return "invalid value of header " + name;

  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = std::move(headers);
  // Page text can hold anything; a stray invalid byte must not stop the request.
  request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  request.timeout = std::chrono::seconds(15);
  try {
    co_return co_await http_send(std::move(request));
  } catch (const std::exception& e) {
    co_return std::string(e.what());
  }
}

}  // namespace lf
