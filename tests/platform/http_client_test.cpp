#include "platform/http_client.h"

#include "platform/failure.h"
#include "support/loopback_server.h"
#include "support/test_env.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <mutex>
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
  EXPECT_THROW(run_task(http_send(eleven)), Failure);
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
