#include "platform/http_client.h"

#include "platform/failure.h"
#include "support/loopback_server.h"
#include "support/test_env.h"

#include <httplib.h>
#include <gtest/gtest.h>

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
