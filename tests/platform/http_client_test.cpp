#include "platform/http_client.h"

#include "platform/failure.h"
#include "support/loopback_server.h"
#include "support/test_env.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>

namespace lf {
namespace {

using test::run_task;

using test::LoopbackServer;

TEST(HttpClient, SendsHeadersAndBodyAndReturnsRawBytes) {
  LoopbackServer s;
  std::string seen_header, seen_body, seen_method, seen_type;
  bool saw_user_agent = true;
  s.server.Put("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    seen_method = req.method;
    seen_header = req.get_header_value("X-Test");
    seen_type = req.get_header_value("Content-Type");
    saw_user_agent = req.has_header("User-Agent");
    seen_body = req.body;
    res.status = 404;
    res.set_content(std::string("a\0b\xff", 4), "text/plain; charset=latin1");
  });
  s.start();
  HttpRequest request;
  request.method = "PUT";
  request.url = s.url("/echo");
  request.headers = {{"X-Test", "yes"}, {"Content-Type", "application/json"}};
  request.body = "{\"k\":1}";
  HttpResponse r = run_task(http_send(request));
  EXPECT_EQ(r.status, 404);  // an error status is an answer, not a failure
  EXPECT_EQ(r.body, std::string("a\0b\xff", 4));
  EXPECT_EQ(r.content_type(), "text/plain; charset=latin1");
  EXPECT_EQ(seen_method, "PUT");
  EXPECT_EQ(seen_header, "yes");
  EXPECT_EQ(seen_type, "application/json");
  EXPECT_EQ(seen_body, "{\"k\":1}");
  EXPECT_FALSE(saw_user_agent);
}

TEST(HttpClient, FollowsTenRedirectsButNotEleven) {
  LoopbackServer s;
  s.server.Get(R"(/hop/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    int n = std::stoi(req.matches[1]);
    if (n == 0) {
      res.set_content("arrived", "text/plain");
      return;
    }
    res.set_redirect("/hop/" + std::to_string(n - 1));
  });
  s.start();
  HttpRequest ten;
  ten.url = s.url("/hop/10");
  HttpResponse r = run_task(http_send(ten));
  EXPECT_EQ(r.body, "arrived");
  EXPECT_EQ(r.final_url, s.url("/hop/0"));
  HttpRequest eleven;
  eleven.url = s.url("/hop/11");
  try {
    run_task(http_send(eleven));
    ADD_FAILURE() << "eleven redirects were followed";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.text(), std::string(curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS)) +
                                  ": Maximum (10) redirects followed");
  }
}

// The time-out covers the whole request: hops that each fit in it but not together fail, and the
// text says the time of the whole request, not of its last hop.
TEST(HttpClient, OneTimeOutCoversEveryRedirect) {
  LoopbackServer s;
  s.server.Get(R"(/slow/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    res.set_redirect("/slow/" + std::to_string(std::stoi(req.matches[1]) + 1));
  });
  s.start();
  HttpRequest request;
  request.url = s.url("/slow/0");
  request.timeout = std::chrono::milliseconds(1000);
  try {
    run_task(http_send(request));
    ADD_FAILURE() << "ten hops of 400 ms fitted in one second";
  } catch (const Failure& failure) {
    EXPECT_TRUE(failure.text().starts_with(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)))
        << failure.text();
    std::smatch said;
    ASSERT_TRUE(std::regex_search(failure.text(), said, std::regex(" after (\\d+) milliseconds")))
        << failure.text();
    EXPECT_GE(std::stol(said[1]), 1000) << failure.text();
  }
}

TEST(HttpClient, TransportFailuresAreOneLineTexts) {
  LoopbackServer slow;
  slow.server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    res.set_content("late", "text/plain");
  });
  slow.start();
  struct Case {
    std::string url;
    std::chrono::milliseconds timeout;
  };
  std::vector<Case> cases = {
      {slow.url("/slow"), std::chrono::milliseconds(300)},  // time-out
      {"http://127.0.0.1:1/", std::chrono::milliseconds(5000)},  // refused
      {"not a url", std::chrono::milliseconds(5000)},
      {"file:///etc/passwd", std::chrono::milliseconds(5000)},  // only http(s)
  };
  for (const auto& c : cases) {
    HttpRequest request;
    request.url = c.url;
    request.timeout = c.timeout;
    try {
      run_task(http_send(request));
      ADD_FAILURE() << c.url << " did not fail";
    } catch (const Failure& f) {
      std::string text = f.what();
      EXPECT_FALSE(text.empty()) << c.url;
      EXPECT_EQ(text.find('\n'), std::string::npos) << c.url;
    }
  }
}

}  // namespace
}  // namespace lf

namespace lf {
namespace {

TEST(HttpClient, FailureWhileTheBodyArrivesIsTold) {
  test::LoopbackServer s;
  s.server.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(
        "text/html", [](size_t offset, httplib::DataSink& sink) {
          sink.write("<p>", 3);
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          return offset < 3000;  // keeps sending for longer than the client waits
        });
  });
  s.start();
  HttpRequest request;
  request.url = s.url("/trickle");
  request.timeout = std::chrono::milliseconds(600);
  EXPECT_THROW(test::run_task(http_send(request)), HttpBodyFailure);
  request.url = "http://127.0.0.1:1/";
  try {
    test::run_task(http_send(request));
    ADD_FAILURE();
  } catch (const HttpBodyFailure&) {
    ADD_FAILURE() << "a refused connection is not a body failure";
  } catch (const Failure&) {
  }
}

}  // namespace
}  // namespace lf

namespace lf {
namespace {

// The request sent for an address is the one the browser's URL parser derives from it: the host,
// port, path and query Chromium sends (checked against the browser itself in page_fetch_test);
// a user name and password go out as Basic credentials.
TEST(HttpClient, SendsTheRequestABrowserDerivesFromTheAddress) {
  test::LoopbackServer s;
  std::mutex mutex;
  std::string seen;
  s.server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    seen = req.target + " Host: " + req.get_header_value("Host");
    if (req.has_header("Authorization")) seen += " Authorization: " + req.get_header_value("Authorization");
    res.set_content("ok", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  s.start();
  const std::string port = std::to_string(s.port);
  const std::string at = "127.0.0.1:" + port;
  const std::pair<std::string, std::string> cases[] = {
      {"http:\\\\" + at + "\\f\\plain.html", "/f/plain.html Host: " + at},
      {"http:" + at + "/f/plain.html", "/f/plain.html Host: " + at},
      {"http:///" + at + "/f/plain.html", "/f/plain.html Host: " + at},
      {"http://b\xC3\xBC" "cher.localhost:" + port + "/", "/ Host: xn--bcher-kva.localhost:" + port},
      {"http://us er:pa ss@" + at + "/in", "/in Host: " + at + " Authorization: Basic dXMgZXI6cGEgc3M="},
      {"http://" + at + "/a/%2e%2e/b/.%2E/c%2e/./d", "/c%2e/d Host: " + at},
      {"http://" + at + "/p|q^r{s}`t u?v|w^x'y z#frag",
       "/p%7Cq%5Er%7Bs%7D%60t%20u?v|w^x%27y%20z Host: " + at},
      {"http://0x7f.1:" + port + "/n", "/n Host: " + at},
      {" HTTP://LOCALHOST:0" + port + "/x?\t", "/x? Host: localhost:" + port},
      {"http://" + at + "/\xC3\xA9?\xC3\xA9", "/%C3%A9?%C3%A9 Host: " + at},
  };
  for (const auto& [address, expected] : cases) {
    HttpRequest request;
    request.url = address;
    try {
      test::run_task(http_send(std::move(request)));
    } catch (const Failure& failure) {
      ADD_FAILURE() << address << ": " << failure.what();
      continue;
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, expected) << address;
  }
}

// An http(s) address the browser refuses fails before anything is sent, worded as any address
// the client cannot parse.
TEST(HttpClient, AddressesTheBrowserRefusesAreMalformed) {
  const std::string malformed = std::string(curl_easy_strerror(CURLE_URL_MALFORMAT)) + ": ";
  const std::pair<std::string, CURLUcode> cases[] = {
      {"http://127.0.0.1:65536/", CURLUE_BAD_PORT_NUMBER},
      {"http://127.0.0.1:8o/", CURLUE_BAD_PORT_NUMBER},
      {"http://127.0.0.256/", CURLUE_BAD_HOSTNAME},
      {"http://a<b.localhost/", CURLUE_BAD_HOSTNAME},
      {"http://xn--a.b\xC3\xBC.localhost/", CURLUE_BAD_HOSTNAME},
      {"http://[::1.2]/", CURLUE_BAD_IPV6},
      {"http://u@/", CURLUE_NO_HOST},
      {"http:///", CURLUE_NO_HOST},
  };
  for (const auto& [address, code] : cases) {
    HttpRequest request;
    request.url = address;
    try {
      test::run_task(http_send(std::move(request)));
      ADD_FAILURE() << address << " was sent";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.what(), malformed + curl_url_strerror(code)) << address;
    }
  }
}

}  // namespace
}  // namespace lf

namespace lf {
namespace {

// Two loopback servers, A on 127.0.0.1 and B on 127.0.0.2: A answers the first request for
// /dir/start.html?s with the redirect it is given; every other request is noted as "A <target>"
// or "B <target>" and answered.
struct RedirectingServers {
  std::mutex mutex;
  std::optional<std::pair<int, std::string>> redirect;
  std::vector<std::string> seen;
  // What is noted of a request besides its server.
  std::function<std::string(const httplib::Request&)> noted = [](const httplib::Request& req) {
    return req.target;
  };
  test::LoopbackServer a, b;  // last: they stop before what their handlers use goes

  RedirectingServers() {
    b.host = "127.0.0.2";
    for (const auto& served : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
      // A route, not a pre-routing handler: those run before the body is read.
      const auto answer = [this, tag = std::string(served.second)](const httplib::Request& req,
                                                                   httplib::Response& res) {
        std::lock_guard lock(mutex);
        if (tag == "A" && redirect && req.target == "/dir/start.html?s") {
          res.status = redirect->first;
          // Written as given: a value may hold line breaks that shape the header block.
          res.headers.emplace("Location", redirect->second);
          res.set_content("redirect", "text/plain");
          redirect.reset();
        } else {
          seen.push_back(tag + " " + noted(req));
          res.set_content("landed", "text/plain");
        }
      };
      served.first->server.Get(".*", answer);
      served.first->server.Post(".*", answer);
    }
    a.start();
    b.start();
  }

  // "{A}" and "{B}" in `text` become the servers' host and port.
  std::string with_hosts(std::string text) const {
    for (const auto& [mark, server] : {std::pair{"{A}", &a}, std::pair{"{B}", &b}})
      for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
        text.replace(at, 3, server->host + ":" + std::to_string(server->port));
    return text;
  }
  std::string start() const { return with_hosts("http://{A}/dir/start.html?s"); }
};

// Where a redirect goes is where the browser goes. The expected requests were recorded once by
// letting headless Chromium 156 (--dump-dom) follow each of these answers to
// http://{A}/dir/start.html?s against two such servers; where Chromium sent no further request,
// the answer is the redirect itself, or the client fails. A line break in a location is sent as
// is, so the rows with one shape the header block: bare CRs, folded lines, more Location headers.
TEST(HttpClient, FollowsARedirectWhereTheBrowserGoes) {
  RedirectingServers servers;
  const std::string malformed = std::string(curl_easy_strerror(CURLE_URL_MALFORMAT)) +
                                ": The redirect target URL could not be parsed: ";
  const std::string unsupported = std::string(curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL)) +
                                  ": The redirect target URL could not be parsed: " +
                                  curl_url_strerror(CURLUE_UNSUPPORTED_SCHEME);
  const std::string two_locations = std::string(curl_easy_strerror(CURLE_WEIRD_SERVER_REPLY)) +
                                    ": The response has two different Location headers";
  struct Case {
    int status;
    std::string location;
    std::string outcome;  // "A|B <target>", "answer <status>" or "failed: <text>"
  };
  const Case cases[] = {
      // Backslashes are slashes: these stay on A, or go to B, as the browser reads them.
      {302, "http://{A}\\@{B}/page", "A /@{B}/page"},
      {302, "/\\{B}/x", "B /x"},
      {302, "\\\\{B}\\x", "B /x"},
      {302, "\\/{B}/x", "B /x"},
      {302, "http:\\\\{B}\\y", "B /y"},
      {302, "\\x", "A /x"},
      {302, "http:/{B}/z", "A /{B}/z"},
      {302, "http:rel", "A /dir/rel"},
      // Dot segments, encoding and what the parser drops.
      {302, "/a/%2e%2e/b/.%2E/c", "A /c"},
      {302, "/%2E%2E/%2e/z", "A /z"},
      {302, "/q?a b&c", "A /q?a%20b&c"},
      {302, "/p|q^r{s}`t", "A /p%7Cq%5Er%7Bs%7D%60t"},
      {302, "/\xC3\xA9?\xC3\xA9", "A /%C3%A9?%C3%A9"},
      {302, "/\xFF", "A /%FF"},
      {302, "/t\tab", "A /tab"},
      {302, "  /lead-space  ", "A /lead-space"},
      // Only the ends of the whole location are trimmed, not the part before its fragment.
      {302, "//{B}/x #f", "B /x%20"},
      {302, "/p #f", "A /p%20"},
      // The header block as the browser reads it: a bare CR ends a line, a line that begins with
      // a blank continues the one before, a name's trailing blanks do not count, and an answer
      // with two different Locations (an empty one included) is refused.
      {302, "//{B}/y\r@{A}/z", "B /y"},
      {302, "//{B}/cr\r", "B /cr"},
      {302, "//{B}/f\r\n o", "B /f%20o"},
      {302, "//{B}/f\r\n\t  o  ", "B /f%20o"},
      {302, "/ok\r\nX-A: 1\r\n Location: //{B}/ls", "A /ok"},
      {302, "//{B}/c\r\nLOCATION:  //{B}/c ", "B /c"},
      {302, "/x\r\nLocation: //{B}/two", "failed: " + two_locations},
      {302, "/sc\r\nLocation : //{B}/sc", "failed: " + two_locations},
      {302, "\r\nLocation: //{B}/e", "failed: " + two_locations},
      {200, "/a\r\nLocation: /b", "failed: " + two_locations},
      // The ordinary forms.
      {302, "http://{B}/abs?x", "B /abs?x"},
      {302, "HTTP://{B}/Up", "B /Up"},
      {302, "http://{B}", "B /"},
      {302, "//{B}/net", "B /net"},
      {302, "/root", "A /root"},
      {302, "sib.html", "A /dir/sib.html"},
      {302, "../up/./x", "A /up/x"},
      {302, "..", "A /"},
      {302, ".", "A /dir/"},
      {302, "?q=2", "A /dir/start.html?q=2"},
      {302, "#frag", "A /dir/start.html?s"},
      {302, "/x?y#z", "A /x?y"},
      {302, "http:", "A /dir/start.html?s"},
      {301, "/one", "A /one"},
      {303, "/three", "A /three"},
      {307, "/seven", "A /seven"},
      {308, "/eight", "A /eight"},
      // Not followed.
      {300, "/multiple", "answer 300"},
      {302, "", "answer 302"},
      {302, "ftp://{B}/x", "failed: " + unsupported},
      {302, "mailto:a@b", "failed: " + unsupported},
      {302, "//{A}:80x/", "failed: " + malformed + curl_url_strerror(CURLUE_BAD_PORT_NUMBER)},
      {302, "//{B} #f", "failed: " + malformed + curl_url_strerror(CURLUE_BAD_PORT_NUMBER)},
  };
  for (const auto& c : cases) {
    const std::string location = servers.with_hosts(c.location);
    {
      std::lock_guard lock(servers.mutex);
      servers.redirect.emplace(c.status, location);
      servers.seen.clear();
    }
    HttpRequest request;
    request.url = servers.start();
    std::string outcome;
    try {
      const HttpResponse response = test::run_task(http_send(std::move(request)));
      if (response.body != "landed") outcome = "answer " + std::to_string(response.status);
    } catch (const Failure& failure) {
      outcome = "failed: " + failure.text();
    }
    std::lock_guard lock(servers.mutex);
    for (const std::string& seen : servers.seen) outcome += (outcome.empty() ? "" : " + ") + seen;
    EXPECT_EQ(outcome, servers.with_hosts(c.outcome)) << c.status << " " << location;
  }
}

}  // namespace
}  // namespace lf

namespace lf {
namespace {

// A redirect keeps what a browser keeps: a POST becomes a GET without its body after 301, 302 and
// 303 and stays itself after 307 and 308; every hop carries the request's headers, but neither
// its credentials nor its Authorization header go to another origin than the first address's.
TEST(HttpClient, RedirectsKeepTheMethodAndHeadersABrowserKeeps) {
  RedirectingServers servers;
  servers.noted = [](const httplib::Request& req) {
    return req.method + " " + req.target + " body=" + req.body +
           " auth=" + req.get_header_value("Authorization") + " x=" + req.get_header_value("X-Test");
  };
  struct Case {
    std::string method;
    bool bearer;  // an Authorization header; else credentials in the address
    int status;
    std::string location;
    std::string seen;
  };
  const std::string basic = "Basic dTpw";  // u:p
  const Case cases[] = {
      {"POST", true, 301, "/to", "A GET /to body= auth=Bearer t x=1"},
      {"POST", true, 302, "/to", "A GET /to body= auth=Bearer t x=1"},
      {"POST", true, 303, "/to", "A GET /to body= auth=Bearer t x=1"},
      {"POST", true, 307, "/to", "A POST /to body=b auth=Bearer t x=1"},
      {"POST", true, 308, "/to", "A POST /to body=b auth=Bearer t x=1"},
      {"POST", true, 307, "http://{B}/to", "B POST /to body=b auth= x=1"},
      {"GET", true, 302, "http://{A}/to", "A GET /to body= auth=Bearer t x=1"},
      {"GET", true, 302, "http://{B}/to", "B GET /to body= auth= x=1"},
      {"GET", false, 302, "/to", "A GET /to body= auth=" + basic + " x=1"},
      {"GET", false, 302, "http://{A}/to", "A GET /to body= auth=" + basic + " x=1"},
      {"GET", false, 302, "//{B}/to", "B GET /to body= auth= x=1"},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lock(servers.mutex);
      servers.redirect.emplace(c.status, servers.with_hosts(c.location));
      servers.seen.clear();
    }
    HttpRequest request;
    request.method = c.method;
    request.url = servers.start();
    request.headers = {{"X-Test", "1"}};
    if (c.bearer)
      request.headers.emplace_back("Authorization", "Bearer t");
    else
      request.url.insert(request.url.find("//") + 2, "u:p@");
    if (c.method == "POST") request.body = "b";
    try {
      test::run_task(http_send(std::move(request)));
    } catch (const Failure& failure) {
      ADD_FAILURE() << failure.what();
    }
    std::lock_guard lock(servers.mutex);
    EXPECT_EQ(servers.seen, std::vector<std::string>{servers.with_hosts(c.seen)})
        << c.method << " " << c.status << " " << c.location;
  }
}

}  // namespace
}  // namespace lf
