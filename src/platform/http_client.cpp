#include "platform/http_client.h"

#include "platform/failure.h"
#include "platform/web_address.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <new>
#include <strings.h>
#include <memory>
#include <string_view>

namespace lf {

namespace {

void init_curl_once() {
  static const bool initialised = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)initialised;
}

// The most redirects one request follows.
constexpr long MAX_REDIRECTS = 10;

// The statuses a browser follows to the answer's Location.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where a redirect answer sends the request: its first Location with a value, as the browser
// takes it. None when the answer is no redirect.
std::optional<std::string> redirect_location(long status, const HttpHeaders& headers) {
  if (!is_redirect(status)) return std::nullopt;
  for (const auto& [name, value] : headers)
    if (strcasecmp(name.c_str(), "Location") == 0 && !value.empty()) return value;
  return std::nullopt;
}

// The browser refuses any answer whose Location headers differ: which one it means is unknown.
bool has_different_locations(const HttpHeaders& headers) {
  const std::string* first = nullptr;
  for (const auto& [name, value] : headers) {
    if (strcasecmp(name.c_str(), "Location") != 0) continue;
    if (first && *first != value) return true;
    if (!first) first = &value;
  }
  return false;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view without_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

bool is_token(std::string_view name) {
  constexpr std::string_view SEPARATORS = "()<>@,;:\\\"/[]?={}";
  return !name.empty() && std::all_of(name.begin(), name.end(), [&](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F && SEPARATORS.find(c) == std::string_view::npos;
  });
}

// The header fields of an answer's header lines (the status line left out), read as Chromium
// reads them: a CR or an LF ends a line; a line that begins with a blank continues the field
// before it, joined with one blank; a line without a colon, or whose name begins with a blank or
// is no token, is left out; names and values lose the blanks at their ends.
HttpHeaders header_fields(std::string_view block) {
  std::vector<std::string> lines;
  bool continuable = false;  // whether the line before is a field a blank line may continue
  for (std::size_t start = 0; start < block.size();) {
    const std::size_t end = std::min(block.find_first_of("\r\n", start), block.size());
    const std::string_view line = block.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (continuable && is_blank(line.front())) {
      lines.back() += ' ';
      lines.back() += without_blanks(line);
      continue;
    }
    lines.emplace_back(line);
    const std::size_t colon = line.find(':');
    continuable = colon != std::string_view::npos && colon > 0 && !is_blank(line.front());
  }
  HttpHeaders fields;
  for (const std::string& line : lines) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || is_blank(line.front())) continue;
    const std::string_view name = without_blanks(std::string_view(line).substr(0, colon));
    if (!is_token(name)) continue;
    fields.emplace_back(name, without_blanks(std::string_view(line).substr(colon + 1)));
  }
  return fields;
}

// One request and its answer (one hop of a redirected request).
struct Transfer {
  HttpResponse response;
  long status = 0;  // of the answer being read
  std::string header_lines;  // of the answer being read, as they came
  // Where the answer redirects to, known at the end of its headers; a redirect's body is read
  // past, not kept: only the final answer's counts.
  std::optional<std::string> location;
  const std::vector<long>* decided_by_status = nullptr;
  long decided_status = 0;  // set when the transfer was stopped at such a status line
  std::size_t max_body_bytes = DEFAULT_MAX_BODY_BYTES;
  // Why a callback stopped the transfer, if one did.
  bool body_too_large = false;
  bool out_of_memory = false;
  bool different_locations = false;
};

// The code of a status line "HTTP/1.1 401 Unauthorized"; 0 when there is none.
long status_of(std::string_view line) {
  auto blank = line.find(' ');
  if (blank == std::string_view::npos || line.size() < blank + 4) return 0;
  long code = 0;
  for (std::size_t i = blank + 1; i < blank + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

// libcurl calls back from C: nothing may be thrown through it. Returning a count other than the
// one offered stops the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->location) return n;
  if (n > t->max_body_bytes - t->response.body.size()) {
    t->body_too_large = true;
    return 0;
  }
  try {
    t->response.body.append(data, n);
  } catch (const std::bad_alloc&) {
    t->out_of_memory = true;
    return 0;
  }
  return n;
}

std::string body_limit_text(std::size_t limit) {
  if (limit % MIB == 0) return "response body larger than " + std::to_string(limit / MIB) + " MiB";
  return "response body larger than " + std::to_string(limit) + " bytes";
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A status line: the headers that follow belong to a new answer (after a redirect or a
    // 100 Continue), so only the final answer's headers are kept.
    t->response.headers.clear();
    t->header_lines.clear();
    long code = status_of(line);
    t->status = code;
    const auto& decided = *t->decided_by_status;
    if (code != 0 && std::find(decided.begin(), decided.end(), code) != decided.end()) {
      t->decided_status = code;
      return 0;  // stops the transfer here
    }
    return line.size();
  }
  try {
    // libcurl hands each line up to its LF as it came: a bare CR or a folded line is read once
    // the whole block is there.
    if (line != "\r\n" && line != "\n") {
      t->header_lines.append(line);
      return line.size();
    }
    t->response.headers = header_fields(t->header_lines);
  } catch (const std::bad_alloc&) {
    t->out_of_memory = true;
    return 0;
  }
  if (has_different_locations(t->response.headers)) {
    t->different_locations = true;
    return 0;
  }
  t->location = redirect_location(t->status, t->response.headers);
  return line.size();
}

struct CurlHandle {
  CURL* h = curl_easy_init();
  ~CurlHandle() {
    if (h) curl_easy_cleanup(h);
  }
};

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
};

struct UrlHandle {
  CURLU* h = curl_url();
  ~UrlHandle() { curl_url_cleanup(h); }
};

Failure malformed_address(const std::string& detail) {
  return Failure(std::string(curl_easy_strerror(CURLE_URL_MALFORMAT)) + ": " + detail);
}

CURLUcode curl_code_for(AddressFault fault) {
  switch (fault) {
    case AddressFault::missing_host: return CURLUE_NO_HOST;
    case AddressFault::bad_ipv6: return CURLUE_BAD_IPV6;
    case AddressFault::bad_port: return CURLUE_BAD_PORT_NUMBER;
    case AddressFault::bad_host: break;
  }
  return CURLUE_BAD_HOSTNAME;
}

// An http(s) address goes to libcurl as the browser's URL parser leaves it, so the request is
// the one the browser would send; libcurl must not resolve its dot segments again.
void set_web_address(const WebAddress& address, UrlHandle& url) {
  if (!url.h) throw Failure("could not create an HTTP client");
  const CURLUcode rc = curl_url_set(url.h, CURLUPART_URL, web_address_text(address).c_str(),
                                    CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS);
  if (rc != CURLUE_OK) throw malformed_address(curl_url_strerror(rc));
}

// The first address, as the browser reads it when it is an http(s) one. Any other address is
// parsed by libcurl as written, without its scheme guessing: "example.com/x" is no http address.
// Schemes libcurl does not know pass here and fail at the transfer with its own text.
std::optional<WebAddress> parse_address(const std::string& address, UrlHandle& url) {
  if (!url.h) throw Failure("could not create an HTTP client");
  if (const auto reading = read_web_address(address)) {
    if (const auto* fault = std::get_if<AddressFault>(&*reading))
      throw malformed_address(curl_url_strerror(curl_code_for(*fault)));
    set_web_address(std::get<WebAddress>(*reading), url);
    return std::get<WebAddress>(*reading);
  }
  const CURLUcode rc = curl_url_set(url.h, CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc == CURLUE_OK) return std::nullopt;
  throw malformed_address(has_url_scheme(address) ? curl_url_strerror(rc)
                                                  : "the address has no scheme");
}

bool same_origin(const WebAddress& a, const WebAddress& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

// Where a redirect goes, read as the browser reads it; fails where the browser would not go
// (worded as libcurl words a redirect target it cannot take). The first address's credentials
// go with it on that address's origin, never to another.
WebAddress redirect_target(const std::string& location, const WebAddress& from,
                           const WebAddress& first) {
  const std::string unparsable = "The redirect target URL could not be parsed: ";
  const auto reading = read_redirect_target(location, from);
  if (!reading)
    throw Failure(std::string(curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL)) + ": " + unparsable +
                  curl_url_strerror(CURLUE_UNSUPPORTED_SCHEME));
  if (const auto* fault = std::get_if<AddressFault>(&*reading))
    throw malformed_address(unparsable + curl_url_strerror(curl_code_for(*fault)));
  WebAddress target = std::get<WebAddress>(*reading);
  if (target.username.empty() && target.password.empty() && same_origin(target, first)) {
    target.username = first.username;
    target.password = first.password;
  }
  return target;
}

bool carries_credentials(const std::string& header_name) {
  return strcasecmp(header_name.c_str(), "Authorization") == 0 ||
         strcasecmp(header_name.c_str(), "Cookie") == 0;
}

// The request's headers as libcurl takes them; without those that carry credentials when
// `credentials` is false.
void fill_header_list(const HttpRequest& request, bool credentials, HeaderList& headers) {
  for (const auto& [name, value] : request.headers) {
    if (name.find_first_of(":\r\n") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
      throw Failure("builder error: invalid header " + name);
    if (!credentials && carries_credentials(name)) continue;
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    headers.list = curl_slist_append(headers.list, line.c_str());
  }
  // libcurl adds "Expect: 100-continue" to larger POSTs and a form Content-Type; neither is ours.
  headers.list = curl_slist_append(headers.list, "Expect:");
  if (request.body) {
    bool has_type = false;
    for (const auto& h : request.headers)
      if (strcasecmp(h.first.c_str(), "Content-Type") == 0) has_type = true;
    if (!has_type) headers.list = curl_slist_append(headers.list, "Content-Type:");
  }
}

void set_method(CURL* curl, const std::string& method, const std::string* body) {
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
  if (method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
  } else if (method != "GET") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
  }
}

// libcurl says how long the hop it was given took before it timed out; the time-out covers every
// hop, so the text says how long the whole request took.
void say_whole_time(std::string& detail, std::chrono::steady_clock::time_point began) {
  constexpr std::string_view AFTER = " after ", UNIT = " milliseconds";
  const std::size_t after = detail.find(AFTER);
  if (after == std::string::npos) return;
  const std::size_t digits = after + AFTER.size();
  const std::size_t end = std::min(detail.find_first_not_of("0123456789", digits), detail.size());
  if (end == digits || detail.compare(end, UNIT.size(), UNIT) != 0) return;
  const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - began);
  detail.replace(digits, end - digits, std::to_string(whole.count()));
}

// Sends one request (one hop) on the handle and reads its answer; `began` is when the request's
// first hop began.
Transfer transfer_once(CURL* curl, const HttpRequest& request, std::chrono::milliseconds timeout,
                       std::chrono::steady_clock::time_point began) {
  Transfer transfer;
  transfer.decided_by_status = &request.decided_by_status;
  transfer.max_body_bytes = request.max_body_bytes;
  char error_buffer[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);

  CURLcode rc = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (transfer.decided_status != 0) {
    transfer.response.status = transfer.decided_status;
    return transfer;
  }
  if (transfer.out_of_memory) throw HttpBodyFailure("out of memory while reading the response");
  if (transfer.different_locations)
    throw Failure(std::string(curl_easy_strerror(CURLE_WEIRD_SERVER_REPLY)) +
                  ": The response has two different Location headers");
  if (transfer.body_too_large || rc == CURLE_FILESIZE_EXCEEDED)
    throw HttpBodyFailure(body_limit_text(request.max_body_bytes));
  if (rc != CURLE_OK) {
    std::string text = curl_easy_strerror(rc);
    if (error_buffer[0]) {
      std::string detail = error_buffer;
      while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
      if (rc == CURLE_OPERATION_TIMEDOUT) say_whole_time(detail, began);
      text += ": " + detail;
    }
    for (char& c : text)
      if (c == '\n' || c == '\r') c = ' ';
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    bool answer_begun = code >= 200 && (code < 300 || code >= 400);
    if (answer_begun) throw HttpBodyFailure(text);
    throw Failure(text);
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  return transfer;
}

HttpResponse perform(const HttpRequest& request) {
  init_curl_once();
  // Declared first: each address outlives the easy handle that reads it.
  auto url = std::make_unique<UrlHandle>();
  CurlHandle curl;
  if (!curl.h) throw Failure("could not create an HTTP client");
  const auto began = std::chrono::steady_clock::now();
  const auto deadline = began + request.timeout;

  const std::optional<WebAddress> first = parse_address(request.url, *url);
  curl_easy_setopt(curl.h, CURLOPT_CURLU, url->h);
  curl_easy_setopt(curl.h, CURLOPT_NOSIGNAL, 1L);
  // An announced length past the cap fails before any of the body is read.
  curl_easy_setopt(curl.h, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(request.max_body_bytes));
  curl_easy_setopt(curl.h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl.h, CURLOPT_HEADERFUNCTION, on_header);
  HeaderList headers, headers_for_other_origins;
  fill_header_list(request, true, headers);
  fill_header_list(request, false, headers_for_other_origins);
  curl_easy_setopt(curl.h, CURLOPT_HTTPHEADER, headers.list);

  // Redirects are followed here rather than by libcurl, so that each target is read as the
  // browser reads it.
  std::string method = request.method;
  const std::string* body = request.body ? &*request.body : nullptr;
  std::optional<WebAddress> address = first;
  for (long redirects = 0;; ++redirects) {
    set_method(curl.h, method, body);
    // One time-out covers every hop; a hop that starts past it fails at once with libcurl's text.
    // Rounded up, so that no hop ends before the deadline.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    Transfer transfer =
        transfer_once(curl.h, request, std::max(left, std::chrono::milliseconds(1)), began);
    if (transfer.decided_status != 0) return std::move(transfer.response);
    if (!transfer.location || !address) {
      // libcurl's own effective address keeps the first one when the handle is used again.
      char* text = nullptr;
      if (curl_url_get(url->h, CURLUPART_URL, &text, 0) == CURLUE_OK) {
        transfer.response.final_url = text;
        curl_free(text);
      }
      return std::move(transfer.response);
    }
    if (redirects == MAX_REDIRECTS)
      throw Failure(std::string(curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS)) + ": Maximum (" +
                    std::to_string(MAX_REDIRECTS) + ") redirects followed");

    address = redirect_target(*transfer.location, *address, *first);
    auto next = std::make_unique<UrlHandle>();
    set_web_address(*address, *next);
    curl_easy_setopt(curl.h, CURLOPT_CURLU, next->h);
    url = std::move(next);
    curl_easy_setopt(curl.h, CURLOPT_HTTPHEADER, same_origin(*address, *first)
                                                     ? headers.list
                                                     : headers_for_other_origins.list);
    // As a browser: a POST after 301 or 302, and any method but GET or HEAD after 303, is sent
    // again as a GET without its body; 307 and 308 keep both.
    const long status = transfer.response.status;
    if ((status == 303 && method != "GET" && method != "HEAD") ||
        ((status == 301 || status == 302) && method == "POST")) {
      method = "GET";
      body = nullptr;
    }
  }
}

}  // namespace

std::string HttpResponse::content_type() const {
  for (const auto& [name, value] : headers)
    if (strcasecmp(name.c_str(), "Content-Type") == 0) return value;
  return {};
}

Task<HttpResponse> http_send(HttpRequest request) {
  auto transfer = [r = std::move(request)] {
    try {
      return perform(r);
    } catch (const std::bad_alloc&) {
      throw Failure("out of memory while sending the request");
    }
  };
  co_return co_await run_blocking(std::move(transfer));
}

}  // namespace lf
