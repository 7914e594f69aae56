/*
 * Tests finding and opening a DevTools target. It covers reading the port from a
 * DevToolsActivePort file, polling until that file is complete, the status text used in error
 * messages, and open_blank_target against three kinds of peer: a local HTTP server, a raw socket
 * that hangs up early, and a port where nothing listens. new_target_outcome turns either the
 * returned WebSocket address or a thrown Failure into one string for comparison.
 */
#include "cdp/devtools_target.h"

#include "support/loopback_server.h"
#include "support/test_env.h"
#include "ws_test_server.h"

#include "platform/files.h"

#include <gtest/gtest.h>

#include <thread>

namespace lf::test {
namespace {

using namespace std::chrono_literals;

TEST(PortFromPortFile, NeedsAPortAndASecondLine) {
  // The first line must be a port of at most 65535 and may carry blanks or a leading "+". A
  // non-empty second line must follow: a lone newline, a lone CRLF or a second line holding only
  // byte 0xff is refused.
  const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> cases = {
      {"9222\n/devtools/browser/abc", 9222},
      {" 9222 \r\n/devtools/browser/abc\n", 9222},
      {"+80\nx", 80},
      {"9222", std::nullopt},
      {"9222\n", std::nullopt},
      {"9222\r\n", std::nullopt},
      {"", std::nullopt},
      {"92a2\nx", std::nullopt},
      {"70000\nx", std::nullopt},
      {"9222\n\xff", std::nullopt},
  };
  for (const auto& [text, port] : cases) EXPECT_EQ(port_from_port_file(text), port) << text;
}

TEST(WaitForDevtoolsPort, KeepsPollingUntilTheSecondLineIsWritten) {
  ScratchDir profile;
  const fs::path port_file = profile.path / "DevToolsActivePort";
  // This first write lacks the second line, so the wait must keep polling until the writer
  // completes the file 600 ms later.
  write_file_bytes(port_file, "4567");
  std::thread writer([&] {
    std::this_thread::sleep_for(600ms);
    write_file_bytes(port_file, "4567\n/devtools/browser/xyz");
  });
  const std::uint16_t port = run_task(wait_for_devtools_port(profile.path));
  writer.join();
  EXPECT_EQ(port, 4567);
}

TEST(StatusWithReason, StandardPhrasesOnly) {
  EXPECT_EQ(status_with_reason(405), "405 Method Not Allowed");
  EXPECT_EQ(status_with_reason(500), "500 Internal Server Error");
  // 299 has no standard reason phrase, so only the number is written.
  EXPECT_EQ(status_with_reason(299), "299");
}

// What open_blank_target gives against a /json/new that answers with `status` and `body`.
std::string new_target_outcome(int status, const std::string& body, std::string* method = nullptr) {
  LoopbackServer http;
  auto handler = [&](const httplib::Request& request, httplib::Response& response) {
    // Records the method, the path and the first query key. The expected "about:blank" shows the
    // target address travels as a bare query key, and registering both PUT and GET lets the record
    // show which one the client used.
    if (method) *method = request.method + " " + request.path + "?" +
                          (request.params.empty() ? "" : request.params.begin()->first);
    response.status = status;
    response.set_content(body, "application/json");
  };
  http.server.Put("/json/new", handler);
  http.server.Get("/json/new", handler);
  http.start();
  try {
    return run_task(open_blank_target(static_cast<std::uint16_t>(http.port)));
  } catch (const Failure& failure) {
    return std::string("error: ") + failure.what();
  }
}

TEST(OpenBlankTarget, PutsAndReadsTheWebSocketAddress) {
  std::string method;
  EXPECT_EQ(new_target_outcome(200, R"({"id":"A","webSocketDebuggerUrl":"ws://127.0.0.1:1/devtools/page/A"})",
                               &method),
            "ws://127.0.0.1:1/devtools/page/A");
  EXPECT_EQ(method, "PUT /json/new?about:blank");
}

TEST(OpenBlankTarget, ErrorTexts) {
  struct Case {
    int status;
    std::string body;
    std::string outcome;  // a prefix for the JSON reader's own wording
  };
  // A JSON error body is re-written compact and sorted (z, a becomes a, z). A non-JSON body gives
  // a bad-json failure even with status 405, and an address that is not a string counts as
  // missing.
  const std::vector<Case> cases = {
      {405, R"({"z":1,"a":"no"})", R"(error: /json/new returned 405 Method Not Allowed: {"a":"no","z":1})"},
      {405, "Method Not Allowed", "error: PUT /json/new: bad json: "},
      {200, "", "error: PUT /json/new: bad json: "},
      {200, R"({"id":"A"})", R"(error: /json/new response missing webSocketDebuggerUrl: {"id":"A"})"},
      {200, R"({"webSocketDebuggerUrl":5})", R"(error: /json/new response missing webSocketDebuggerUrl: {"webSocketDebuggerUrl":5})"},
      {200, "[1]", "error: /json/new response missing webSocketDebuggerUrl: [1]"},
  };
  for (const Case& c : cases) {
    const std::string outcome = new_target_outcome(c.status, c.body);
    // Only the prefix is compared, because the JSON reader's own wording follows it.
    EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome) << c.body;
    // When the prefix ends in ": ", the reader's message must actually follow it.
    if (c.outcome.ends_with(": ")) EXPECT_GT(outcome.size(), c.outcome.size()) << c.body;
  }
}

TEST(OpenBlankTarget, DeepBodiesAreWrittenWhole) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(new_target_outcome(500, deep) ==
              "error: /json/new returned 500 Internal Server Error: " + deep);
  EXPECT_TRUE(new_target_outcome(200, deep) ==
              "error: /json/new response missing webSocketDebuggerUrl: " + deep);
}

TEST(OpenBlankTarget, ABodyCutShortIsBadJson) {
  // The answer promises 100 bytes and the peer hangs up after 16.
  WsTestServer server([](tcp::socket& s) {
    read_request(s);
    write_all(s, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n"
                 R"({"webSocketDebu)");
  });
  std::string outcome;
  try {
    run_task(open_blank_target(server.port()));
  } catch (const Failure& failure) {
    outcome = failure.what();
  }
  const std::string prefix = "PUT /json/new: bad json: ";
  EXPECT_EQ(outcome.substr(0, prefix.size()), prefix) << outcome;
  EXPECT_GT(outcome.size(), prefix.size());
}

TEST(OpenBlankTarget, ATransportFailureIsPrefixed) {
  // Binds an ephemeral port and then closes the acceptor, so that nothing is listening there and
  // the connection fails.
  std::uint16_t port = 0;
  {
    asio::io_context io;
    tcp::acceptor probe(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    port = probe.local_endpoint().port();
  }
  std::string outcome;
  try {
    run_task(open_blank_target(port));
  } catch (const Failure& failure) {
    outcome = failure.what();
  }
  // rfind with position 0 tests whether the text starts with the prefix.
  EXPECT_EQ(outcome.rfind("PUT /json/new: ", 0), 0u) << outcome;
  EXPECT_GT(outcome.size(), std::string("PUT /json/new: ").size());
}

}  // namespace
}  // namespace lf::test
