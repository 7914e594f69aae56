// HTTP(S) client on libcurl, awaited from coroutines: total time-out, at most 10 redirects (each
// target read as the browser reads it), proxy from the environment, the system's TLS roots, the
// whole body as bytes up to a size cap.
#pragma once

#include "platform/failure.h"
#include "platform/runtime.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lf {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::size_t MIB = std::size_t{1} << 20;
// No answer a page, a picture or a service sends comes near this; an endless or hostile body
// stops here instead of taking all memory.
inline constexpr std::size_t DEFAULT_MAX_BODY_BYTES = 64 * MIB;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;              // sent in this order; no User-Agent unless given here
  std::optional<std::string> body;  // sent as is
  std::chrono::milliseconds timeout{15000};  // covers connecting, sending and reading
  // Final answers with one of these statuses end at their status line: the caller decides on
  // the status alone, so neither headers nor body are waited for.
  std::vector<long> decided_by_status;
  // A body longer than this is not read: the request fails (HttpBodyFailure).
  std::size_t max_body_bytes = DEFAULT_MAX_BODY_BYTES;
};

struct HttpResponse {
  long status = 0;
  HttpHeaders headers;       // of the final answer as the browser reads them, names as written
  std::string body;          // raw bytes
  std::string final_url;     // after redirects, without a fragment
  // The value of the final answer's Content-Type header (empty when absent).
  std::string content_type() const;
};

// A failure that struck after the final answer's headers had arrived, while its body was being
// read (a time-out during a slow body, say). Callers that word the two cases differently catch
// this first.
struct HttpBodyFailure : Failure {
  using Failure::Failure;
};

// Sends the request. Transport failures (bad URL, refused, time-out, too many redirects, TLS, an
// answer with two different Location headers) throw Failure with a one-line text (HttpBodyFailure
// once the answer had begun); so does a body past `max_body_bytes` or one that memory cannot
// hold. A time-out's text says the time of the whole request. An HTTP error status is not a
// failure.
Task<HttpResponse> http_send(HttpRequest request);

}  // namespace lf
