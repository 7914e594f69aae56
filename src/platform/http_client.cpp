#include "platform/http_client.h"

#include "platform/failure.h"
#include "platform/web_address.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <new>
#include <strings.h>
#include <memory>

namespace lf {

namespace {

void init_curl_once() {
  static const bool initialised = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)initialised;
}

struct Transfer {
  HttpResponse response;
  // Headers of the answer being read; reset when a redirect starts a new one.
  bool next_header_starts_new_answer = true;
  const std::vector<long>* decided_by_status = nullptr;
  long decided_status = 0;  // set when the transfer was stopped at such a status line
  std::size_t max_body_bytes = DEFAULT_MAX_BODY_BYTES;
  // Why the body callback stopped the transfer, if it did.
  bool body_too_large = false;
  bool out_of_memory = false;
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

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A status line: the headers that follow belong to a new answer (after a redirect or a
    // 100 Continue), so only the final answer's headers are kept.
    t->response.headers.clear();
    long code = status_of(line);
    const auto& decided = *t->decided_by_status;
    if (code != 0 && std::find(decided.begin(), decided.end(), code) != decided.end()) {
      t->decided_status = code;
      return 0;  // stops the transfer here
    }
    return line.size();
  }
  size_t colon = line.find(':');
  try {
    if (colon != std::string_view::npos)
      t->response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  } catch (const std::bad_alloc&) {
    t->out_of_memory = true;
    return 0;
  }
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
// the one the browser would send; libcurl must not resolve its dot segments again. Any other
// address is parsed by libcurl as written, without its scheme guessing: "example.com/x" is no
// http address. Schemes libcurl does not know pass here and fail at the transfer with its own
// text.
void parse_address(const std::string& address, UrlHandle& url) {
  if (!url.h) throw Failure("could not create an HTTP client");
  std::string text = address;
  unsigned int flags = CURLU_NON_SUPPORT_SCHEME;
  const auto reading = read_web_address(address);
  if (reading) {
    if (const auto* fault = std::get_if<AddressFault>(&*reading))
      throw malformed_address(curl_url_strerror(curl_code_for(*fault)));
    text = web_address_text(std::get<WebAddress>(*reading));
    flags |= CURLU_PATH_AS_IS;
  }
  const CURLUcode rc = curl_url_set(url.h, CURLUPART_URL, text.c_str(), flags);
  if (rc == CURLUE_OK) return;
  throw malformed_address(reading || has_url_scheme(address) ? curl_url_strerror(rc)
                                                             : "the address has no scheme");
}

HttpResponse perform(const HttpRequest& request) {
  init_curl_once();
  UrlHandle url;  // declared first: it outlives the easy handle that reads it
  CurlHandle curl;
  if (!curl.h) throw Failure("could not create an HTTP client");
  Transfer transfer;
  transfer.decided_by_status = &request.decided_by_status;
  transfer.max_body_bytes = request.max_body_bytes;
  char error_buffer[CURL_ERROR_SIZE] = {0};

  parse_address(request.url, url);
  curl_easy_setopt(curl.h, CURLOPT_CURLU, url.h);
  curl_easy_setopt(curl.h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl.h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl.h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  // An announced length past the cap fails before any of the body is read.
  curl_easy_setopt(curl.h, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(request.max_body_bytes));
  curl_easy_setopt(curl.h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl.h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl.h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl.h, CURLOPT_HEADERDATA, &transfer);
  // A redirected POST stays a POST only for 307/308, as browsers do.
  curl_easy_setopt(curl.h, CURLOPT_POSTREDIR, 0L);

  if (request.method == "GET") {
    curl_easy_setopt(curl.h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "POST") {
    curl_easy_setopt(curl.h, CURLOPT_POST, 1L);
  } else {
    curl_easy_setopt(curl.h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    curl_easy_setopt(curl.h, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(curl.h, CURLOPT_POSTFIELDS, request.body->data());
  } else if (request.method != "GET") {
    curl_easy_setopt(curl.h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(curl.h, CURLOPT_POSTFIELDS, "");
  }

  HeaderList headers;
  for (const auto& [name, value] : request.headers) {
    if (name.find_first_of(":\r\n") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
      throw Failure("builder error: invalid header " + name);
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
  curl_easy_setopt(curl.h, CURLOPT_HTTPHEADER, headers.list);

  CURLcode rc = curl_easy_perform(curl.h);
  if (transfer.decided_status != 0) {
    transfer.response.status = transfer.decided_status;
    return std::move(transfer.response);
  }
  if (transfer.out_of_memory) throw HttpBodyFailure("out of memory while reading the response");
  if (transfer.body_too_large || rc == CURLE_FILESIZE_EXCEEDED)
    throw HttpBodyFailure(body_limit_text(request.max_body_bytes));
  if (rc != CURLE_OK) {
    std::string text = curl_easy_strerror(rc);
    if (error_buffer[0]) {
      std::string detail = error_buffer;
      while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
      text += ": " + detail;
    }
    for (char& c : text)
      if (c == '\n' || c == '\r') c = ' ';
    long code = 0;
    curl_easy_getinfo(curl.h, CURLINFO_RESPONSE_CODE, &code);
    bool answer_begun = rc != CURLE_TOO_MANY_REDIRECTS && code >= 200 && (code < 300 || code >= 400);
    if (answer_begun) throw HttpBodyFailure(text);
    throw Failure(text);
  }
  curl_easy_getinfo(curl.h, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  char* effective = nullptr;
  curl_easy_getinfo(curl.h, CURLINFO_EFFECTIVE_URL, &effective);
  if (effective) transfer.response.final_url = effective;
  return std::move(transfer.response);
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
