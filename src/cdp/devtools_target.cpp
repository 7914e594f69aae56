/*
 * Finds a freshly started browser's DevTools endpoint in two steps. wait_for_devtools_port polls
 * the profile folder's port file until port_from_port_file accepts its text. open_blank_target
 * then asks that port's HTTP endpoint for a new blank page and returns the page's WebSocket
 * address. Port text is trimmed and read by parse_port_text, and HTTP errors become Failure texts,
 * with status_with_reason naming the status.
 */
#include "cdp/devtools_target.h"

#include "cdp/port_text.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/json_text.h"
#include "platform/utf8.h"

#include <string_view>

#include <nlohmann/json.hpp>

namespace lf {

namespace {

// Strips leading and trailing ASCII whitespace; a text of blanks only gives an empty view, so "
// 9222\r" becomes "9222".
std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Any code not listed gives an empty view, which status_with_reason takes to mean that there is no
// phrase.
std::string_view reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return {};
  }
}

}  // namespace

std::string status_with_reason(long status) {
  std::string text = std::to_string(status);
  // Example: 404 gives "404 Not Found", while 299 has no phrase and gives just "299".
  if (std::string_view reason = reason_phrase(status); !reason.empty()) {
    text += ' ';
    text += reason;
  }
  return text;
}

std::optional<std::uint16_t> port_from_port_file(const std::string& text) {
  // The file must be UTF-8 text; the second line is the browser target's path, which we do not use.
  if (utf8_sanitize(text) != text) return std::nullopt;
  const std::size_t line_end = text.find('\n');
  // Requires a newline with at least one byte after it, so a file whose second line has not been
  // written yet gives no port and polling goes on.
  if (line_end == std::string::npos || line_end + 1 >= text.size()) return std::nullopt;
  // A first line that is not an optional '+' followed by digits up to 65535 gives an empty port
  // through parse_port_text.
  return parse_port_text(trim(std::string_view(text).substr(0, line_end))).port;
}

Task<std::uint16_t> wait_for_devtools_port(std::filesystem::path profile_dir) {
  const std::filesystem::path port_file = profile_dir / "DevToolsActivePort";
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::optional<std::uint16_t> port;
    try {
      // A Failure from read_file_bytes, such as an absent file, leaves port empty, the same as
      // incomplete text.
      port = port_from_port_file(read_file_bytes(port_file));
    } catch (const Failure&) {
      // Not written yet: keep polling.
    }
    if (port) co_return *port;
    // The limit is checked only after a failed attempt, so at least one read always happens, and
    // reads repeat every PORT_FILE_POLL_INTERVAL until more than PORT_FILE_LIMIT has passed since
    // start.
    if (std::chrono::steady_clock::now() - start > PORT_FILE_LIMIT)
      throw Failure(
          "timeout waiting for DevToolsActivePort \u2014 browser may not support "
          "--remote-debugging-port");
    co_await sleep_for(PORT_FILE_POLL_INTERVAL);
  }
}

Task<std::string> open_blank_target(std::uint16_t port) {
  HttpRequest request;
  request.method = "PUT";
  // The target is requested on the IPv4 loopback address at the given port, and the query names
  // about:blank as the new page.
  request.url = "http://127.0.0.1:" + std::to_string(port) + "/json/new?about:blank";
  request.timeout = NEW_TARGET_LIMIT;
  HttpResponse response;
  try {
    response = co_await http_send(std::move(request));
  } catch (const HttpBodyFailure& failure) {
    // The answer began but its body could not be read whole: the body is no JSON.
    throw Failure(std::string("PUT /json/new: bad json: ") + failure.text());
  } catch (const Failure& failure) {
    // Any other transport failure keeps its own text behind the request prefix.
    throw Failure(std::string("PUT /json/new: ") + failure.text());
  }

  nlohmann::json body;
  try {
    // The body is parsed before the status is checked, so a non-JSON body reports "bad json"
    // whatever the status was.
    body = nlohmann::json::parse(response.body);
  } catch (const nlohmann::json::exception& e) {
    throw Failure(std::string("PUT /json/new: bad json: ") + e.what());
  }
  // Only a 2xx status passes; the error quotes the status with its phrase and the compact JSON
  // body.
  if (response.status < 200 || response.status > 299)
    throw Failure("/json/new returned " + status_with_reason(response.status) + ": " + compact_json_text(body));
  auto address = body.find("webSocketDebuggerUrl");  // end() for a body that is no object
  if (address == body.end() || !address->is_string())
    throw Failure("/json/new response missing webSocketDebuggerUrl: " + compact_json_text(body));
  co_return address->get<std::string>();
}

}  // namespace lf
