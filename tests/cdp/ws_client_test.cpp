/*
 * Tests the WebSocket client behind the DevTools connection: address parsing, the opening
 * handshake, how client frames are masked and sized, and how server frames of each kind are read.
 * It also covers exact buffered reads and how a failed stream keeps failing. Each test runs a
 * WsTestServer script on the server side of one connection while the client runs through run_task,
 * and promises carry what the server saw back to the test thread. Error texts are compared in
 * full, so any change to a message shows here.
 */
#include "cdp/ws_client.h"

#include "ws_test_server.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace lf::test {
namespace {

using nlohmann::json;

// ---------------------------------------------------------------------------------------------
// Address splitting

TEST(ParseWsUrl, SplitsPortAndPath) {
  struct Case {
    std::string url;
    std::uint16_t port;
    std::string path;
  };
  // The port is read from the authority only. A colon later in the path is left alone, a bracketed
  // IPv6 host works, a leading plus sign is accepted, and a missing path becomes "/".
  const std::vector<Case> cases = {
      {"ws://127.0.0.1:9222/devtools/page/ABC", 9222, "/devtools/page/ABC"},
      {"ws://127.0.0.1:9222", 9222, "/"},
      {"ws://[::1]:9222/x", 9222, "/x"},
      {"ws://h:+80/x", 80, "/x"},
      {"ws://h:65535/a/b?c=d:1", 65535, "/a/b?c=d:1"},
  };
  for (const Case& c : cases) {
    const WsAddress address = parse_ws_url(c.url);
    EXPECT_EQ(address.port, c.port) << c.url;
    EXPECT_EQ(address.path, c.path) << c.url;
  }
}

TEST(ParseWsUrl, RejectsWithTheSpecificText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"wss://127.0.0.1:9222/x", "unexpected ws url scheme: wss://127.0.0.1:9222/x"},
      {"WS://127.0.0.1:9222/x", "unexpected ws url scheme: WS://127.0.0.1:9222/x"},
      {"ws://localhost/x", "no port in ws url: ws://localhost/x"},
      {"ws://h:/x", "bad port '' in ws://h:/x: cannot parse integer from empty string"},
      {"ws://h:65536/x", "bad port '65536' in ws://h:65536/x: number too large to fit in target type"},
      {"ws://h:80a/x", "bad port '80a' in ws://h:80a/x: invalid digit found in string"},
      {"ws://h:-1/x", "bad port '-1' in ws://h:-1/x: invalid digit found in string"},
  };
  for (const auto& [url, text] : cases) {
    try {
      parse_ws_url(url);
      ADD_FAILURE() << url << " was accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.what(), text);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Handshake

TEST(WsConnect, SendsTheFixedRequestAndAcceptsA101InAnyCase) {
  std::promise<std::string> request;
  // The script runs on the server's thread; the promise hands the raw request text back to the
  // test.
  WsTestServer server([&](tcp::socket& socket) {
    request.set_value(read_request(socket));
    // Bytes after the blank line, in the same write, are discarded with the answer.
    write_all(socket, "hTTp/1.1 101 whatever\r\nX-Other: 1\r\n\r\n\x81\x01" "5");
    // The status line above is accepted despite its mixed case. Waiting for the client's frame
    // means the real message is sent only after the trailing bytes were dropped, so the two cannot
    // be confused.
    read_client_frame(socket);
    write_all(socket, text_frame("{\"after\":true}"));
  });
  const json message = run_task([&]() -> Task<json> {
    CdpSession conn = co_await ws_connect(server.port(), "/devtools/page/ABC?x=1");
    EXPECT_TRUE(conn.buffer.empty());
    EXPECT_TRUE(conn.events.empty());
    // A fresh session starts numbering commands at 1.
    EXPECT_EQ(conn.next_id, 1u);
    co_await ws_write_frame(conn, 1, "hello");
    co_return co_await ws_read_message(conn);
  }());
  EXPECT_EQ(message, json::parse("{\"after\":true}"));

  const std::string text = request.get_future().get();
  const std::string expected_start =
      "GET /devtools/page/ABC?x=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ";
  ASSERT_EQ(text.substr(0, expected_start.size()), expected_start);
  const std::string rest = text.substr(expected_start.size());
  const std::string tail = "\r\nSec-WebSocket-Version: 13\r\n\r\n";
  // Between the key header and the fixed tail sit exactly 32 characters, the last two being ==.
  ASSERT_EQ(rest.size(), 32 + tail.size());
  EXPECT_EQ(rest.substr(30, 2), "==");
  EXPECT_EQ(rest.substr(32), tail);
}

TEST(WsConnect, ReportsHandshakeFailures) {
  // 300 filler bytes push the refusal past the 200 bytes the error keeps.
  const std::string long_refusal = "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\n" +
                                   std::string(300, 'x') + "\r\n\r\n";
  struct Case {
    std::string name;
    std::function<void(tcp::socket&)> script;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"status 400, cut to 200 bytes",
       [&](tcp::socket& s) {
         read_request(s);
         write_all(s, long_refusal);
       },
       "ws handshake failed (expected 101 Switching Protocols), got: " + long_refusal.substr(0, 200)},
      {"closed before the answer",
       [](tcp::socket& s) { read_request(s); },
       "ws handshake: connection closed before 101 response"},
      {"headers over 64 KiB",
       [](tcp::socket& s) {
         read_request(s);
         // 70000 bytes with no blank line overrun the 64 KiB header limit before any end of
         // headers is seen.
         write_all(s, "HTTP/1.1 101 Switching Protocols\r\n" + std::string(70000, 'h'));
         read_exactly(s, 1);  // hold the connection open until the client gives up
       },
       "ws handshake: response headers too large"},
  };
  for (const Case& c : cases) {
    WsTestServer server(c.script);
    EXPECT_EQ(failure_text(ws_connect(server.port(), "/")), c.error) << c.name;
  }
}

TEST(WsConnect, InvalidUtf8InTheRefusalIsReplaced) {
  WsTestServer server([](tcp::socket& s) {
    read_request(s);
    // The byte 0xFF cannot appear in UTF-8; the error shows it as U+FFFD, encoded EF BF BD.
    write_all(s, "HTTP/1.1 403 No\xff\r\n\r\n");
  });
  EXPECT_EQ(failure_text(ws_connect(server.port(), "/")),
            "ws handshake failed (expected 101 Switching Protocols), got: HTTP/1.1 403 No\xEF\xBF\xBD\r\n\r\n");
}

TEST(WsConnect, RefusedConnectionNamesThePort) {
  std::uint16_t port = 0;
  {
    // Binding to port 0 gets a free port; the acceptor closes at the end of the block, leaving
    // nothing listening there.
    asio::io_context io;
    tcp::acceptor probe(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    port = probe.local_endpoint().port();
  }
  EXPECT_EQ(failure_text(ws_connect(port, "/")),
            "tcp connect 127.0.0.1:" + std::to_string(port) + ": Connection refused");
}

// ---------------------------------------------------------------------------------------------
// Client frames

TEST(WsWriteFrame, MasksAndPicksTheLengthForm) {
  struct Case {
    std::size_t size;
    std::uint8_t code;
    std::size_t extended;
  };
  // Lengths up to 125 fit in the header byte; 126 to 65535 use code 126 and two extra length
  // bytes; 65536 and above use code 127 and eight.
  const std::vector<Case> cases = {{125, 125, 0}, {126, 126, 2}, {65535, 126, 2}, {65536, 127, 8}};
  for (const Case& c : cases) {
    std::string payload(c.size, '\0');
    // Payload letters cycle a to z, so a misplaced or wrongly unmasked byte changes the
    // comparison.
    for (std::size_t i = 0; i < c.size; ++i) payload[i] = static_cast<char>('a' + i % 26);
    std::promise<ClientFrame> received;
    WsTestServer server([&](tcp::socket& s) {
      accept_upgrade(s);
      received.set_value(read_client_frame(s));
    });
    run_task([&]() -> Task<void> {
      CdpSession conn = co_await ws_connect(server.port(), "/");
      co_await ws_write_frame(conn, 1, payload);
    }());
    const ClientFrame frame = received.get_future().get();
    // 0x81 sets FIN with the text opcode 1; every client frame carries a four-byte mask key.
    EXPECT_EQ(frame.first, 0x81) << c.size;
    EXPECT_TRUE(frame.masked()) << c.size;
    EXPECT_EQ(frame.length_code(), c.code) << c.size;
    EXPECT_EQ(frame.extended_length.size(), c.extended) << c.size;
    EXPECT_EQ(frame.key.size(), 4u);
    EXPECT_TRUE(frame.payload == payload) << c.size;
  }
}

// ---------------------------------------------------------------------------------------------
// Server frames

// Runs `script` after the upgrade and gives what one ws_read_message call ends with: the value's
// compact text, or "error: <text>".
std::string read_one(std::function<void(tcp::socket&)> script) {
  WsTestServer server([&](tcp::socket& s) {
    accept_and_greet(s);
    script(s);
  });
  try {
    return run_task([&]() -> Task<json> {
             CdpSession conn = co_await connect_and_greet(server.port());
             co_return co_await ws_read_message(conn);
           }())
        .dump();
  } catch (const Failure& failure) {
    return std::string("error: ") + failure.what();
  }
}

TEST(WsReadMessage, ReadsEveryLengthFormMaskedOrNot) {
  for (std::size_t size : {125u, 126u, 65535u, 65536u}) {
    for (bool masked : {false, true}) {
      // Two bytes go to the quotes, so the payload is exactly `size` bytes and each size sits on a
      // length-form boundary.
      const std::string text(size - 2, 'z');
      const std::string payload = "\"" + text + "\"";
      const std::string value =
          read_one([&](tcp::socket& s) { write_all(s, server_frame(1, payload, masked)); });
      // Server frames are read whether masked or not.
      EXPECT_TRUE(value == payload) << size << (masked ? " masked" : "");
    }
  }
}

TEST(WsReadMessage, DataFrameKinds) {
  struct Case {
    std::string name;
    std::string frames;
    std::string outcome;
  };
  // Binary opcode 2 is parsed like text, and a lone continuation frame, opcode 0, is read as a
  // message. Pong 10 and the unknown opcode 3 are skipped, while close 8 fails. In the last case
  // the header announces 10 payload bytes but only 4 follow before the peer stops.
  const std::vector<Case> cases = {
      {"binary frame holding JSON", server_frame(2, "{\"a\":[1,2]}"), "{\"a\":[1,2]}"},
      {"continuation frame read alone", server_frame(0, "7"), "7"},
      {"invalid UTF-8 becomes U+FFFD", text_frame("\"a\xff" "b\""), "\"a\xEF\xBF\xBD" "b\""},
      {"pong and unknown opcodes are skipped",
       server_frame(10, "x") + server_frame(3, "y") + text_frame("true"), "true"},
      {"close frame", server_frame(8, ""), "error: ws: server sent close frame"},
      {"cut off mid-frame", std::string("\x81\x0a{\"a\"", 6), "error: ws: connection closed mid-frame"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_one([&](tcp::socket& s) { write_all(s, c.frames); }), c.outcome) << c.name;
}

TEST(WsReadMessage, ParseErrorsNameThePayloadSize) {
  // An empty payload fails the parse, and the message gives its size, 0 bytes.
  const std::string empty = read_one([](tcp::socket& s) { write_all(s, text_frame("")); });
  EXPECT_EQ(empty.rfind("error: ws json parse error: ", 0), 0u) << empty;
  EXPECT_TRUE(empty.ends_with(" (payload 0 bytes)")) << empty;

  // A message split over fragments is not joined: its first frame fails on its own.
  const std::string fragment = read_one([](tcp::socket& s) {
    // The first frame has FIN clear, and its 5 bytes are the size the error reports.
    write_all(s, server_frame(1, "{\"a\":", false, false) + server_frame(0, "1}"));
  });
  EXPECT_EQ(fragment.rfind("error: ws json parse error: ", 0), 0u) << fragment;
  EXPECT_TRUE(fragment.ends_with(" (payload 5 bytes)")) << fragment;
}

TEST(WsReadMessage, AfterAParseErrorTheNextFrameReadsCleanly) {
  WsTestServer server([](tcp::socket& s) {
    accept_and_greet(s);
    // Both frames go in one write, so the second is already on its way when the first fails to
    // parse.
    write_all(s, text_frame("not json") + text_frame("{\"ok\":1}"));
  });
  run_task([&]() -> Task<void> {
    CdpSession conn = co_await connect_and_greet(server.port());
    std::string first_error;
    try {
      co_await ws_read_message(conn);
    } catch (const Failure& failure) {
      first_error = failure.what();
    }
    // "not json" is 8 bytes; the failed frame is consumed whole, so the next read starts at the
    // following frame.
    EXPECT_TRUE(first_error.ends_with("(payload 8 bytes)")) << first_error;
    EXPECT_EQ(co_await ws_read_message(conn), json::parse("{\"ok\":1}"));
  }());
}

TEST(WsReadMessage, AnswersAPingWithTheSamePayloadThenReturnsTheNextMessage) {
  std::promise<ClientFrame> pong;
  WsTestServer server([&](tcp::socket& s) {
    accept_and_greet(s);
    // A masked ping with opcode 9 comes before the data; the client answers it inside
    // ws_read_message and then returns the text frame.
    write_all(s, server_frame(9, "ping-data", true) + text_frame("{\"id\":1}"));
    pong.set_value(read_client_frame(s));
  });
  const json message = run_task([&]() -> Task<json> {
    CdpSession conn = co_await connect_and_greet(server.port());
    co_return co_await ws_read_message(conn);
  }());
  EXPECT_EQ(message, json::parse("{\"id\":1}"));
  const ClientFrame frame = pong.get_future().get();
  // 0x8a is FIN plus the pong opcode 10; the pong is masked like any client frame and echoes the
  // ping's payload.
  EXPECT_EQ(frame.first, 0x8a);
  EXPECT_TRUE(frame.masked());
  EXPECT_EQ(frame.payload, "ping-data");
}

TEST(WsReadExact, TakesFromTheBufferAndKeepsTheRest) {
  WsTestServer server([](tcp::socket& s) {
    accept_and_greet(s);
    // Two separate writes: the 5-byte read spans both, and what it does not take stays buffered
    // for the next read.
    write_all(s, "abc");
    write_all(s, "defgh");
  });
  run_task([&]() -> Task<void> {
    CdpSession conn = co_await connect_and_greet(server.port());
    EXPECT_EQ(co_await ws_read_exact(conn, 5), "abcde");
    EXPECT_EQ(co_await ws_read_exact(conn, 3), "fgh");
    std::string error;
    try {
      co_await ws_read_exact(conn, 1);
    } catch (const Failure& failure) {
      error = failure.what();
    }
    // The script has returned and no more bytes come, so a read of one byte fails with the
    // mid-frame text.
    EXPECT_EQ(error, "ws: connection closed mid-frame");
  }());
}


// ---------------------------------------------------------------------------------------------
// A peer that goes away or stops reading

// One step of the client against a misbehaving peer: a read or a write of `size` bytes.
struct Step {
  // The size matters only for writes; a read takes one whole message.
  bool write = false;
  std::size_t size = 5;
};

// Runs `steps` in turn after the greeting and gives what each ended with ("ok" or the error).
// The peer runs `script`, then holds the connection without reading until the steps are done.
std::vector<std::string> step_outcomes(std::function<void(tcp::socket&)> script,
                                       const std::vector<Step>& steps) {
  using namespace std::chrono_literals;
  // The peer waits on this after its script, so it neither reads nor closes until every step has
  // run.
  std::promise<void> steps_done;
  WsTestServer server([&, done = steps_done.get_future().share()](tcp::socket& s) {
    accept_and_greet(s);
    script(s);
    done.wait();
  });
  // Release is declared after server, so it is destroyed first and frees the waiting peer before
  // the server is torn down, also when run_task throws.
  struct Release {
    std::promise<void>& done;
    ~Release() { done.set_value(); }
  } release{steps_done};
  return run_task([&]() -> Task<std::vector<std::string>> {
    CdpSession conn = co_await connect_and_greet(server.port());
    std::vector<std::string> outcomes;
    for (const Step& step : steps) {
      std::string outcome = "ok";
      try {
        // Writes get a 300 ms deadline, so against a peer that stops reading the write fails
        // instead of blocking.
        if (step.write)
          co_await ws_write_frame(conn, 1, std::string(step.size, 'w'), 300ms);
        else
          co_await ws_read_message(conn);
      } catch (const Failure& failure) {
        outcome = failure.what();
      }
      outcomes.push_back(outcome);
    }
    co_return outcomes;
  }());
}

TEST(WsConnection, AfterTheStreamFailsEveryCallFailsAtOnceWithTheFirstError) {
  const Step read{false};
  const Step write{true};
  const Step huge_write{true, std::size_t{32} << 20};  // more than the socket buffers hold
  const std::string closed = "ws: connection closed mid-frame";
  const std::string write_timed_out = "ws write frame: Connection timed out";
  struct Case {
    std::string name;
    std::function<void(tcp::socket&)> script;
    std::vector<Step> steps;
    std::vector<std::string> outcomes;
  };
  // In each case the first failing call sets the error, and every later call, read or write,
  // returns that same text at once.
  const std::vector<Case> cases = {
      {"peer closes: the writes after the end of stream do not reach a dead socket",
       [](tcp::socket& s) { s.close(); },
       {read, write, write, write, read},
       {closed, closed, closed, closed, closed}},
      {"peer half-closes and keeps the connection: reads end at once, writes with them",
       [](tcp::socket& s) { s.shutdown(tcp::socket::shutdown_send); },
       {read, read, write},
       {closed, closed, closed}},
      {"peer stops reading: a write that cannot finish meets its deadline",
       [](tcp::socket&) {},
       {huge_write, write, read},
       {write_timed_out, write_timed_out, write_timed_out}},
  };
  for (const Case& c : cases) EXPECT_EQ(step_outcomes(c.script, c.steps), c.outcomes) << c.name;
}

TEST(WsConnection, AResetPeerFailsTheNextWritesWithItsFirstError) {
  // Writes after a reset fail once with the system's text; the writes after that used to wait
  // forever for a socket that never becomes writable again.
  const std::vector<std::string> outcomes = step_outcomes(
      [](tcp::socket& s) {
        // Linger on with a zero timeout makes close send a reset rather than an orderly end of
        // stream.
        s.set_option(asio::socket_base::linger(true, 0));
        s.close();
      },
      {Step{false}, Step{true}, Step{true}, Step{true}});
  ASSERT_EQ(outcomes.size(), 4u);
  // The reset may surface as a plain end of stream or as the system's reset error; whichever comes
  // first is then repeated by every later write.
  EXPECT_TRUE(outcomes[0] == "ws: connection closed mid-frame" ||
              outcomes[0] == "ws read: Connection reset by peer")
      << outcomes[0];
  for (std::size_t i = 1; i < outcomes.size(); ++i) EXPECT_EQ(outcomes[i], outcomes[0]) << i;
}

}  // namespace
}  // namespace lf::test
