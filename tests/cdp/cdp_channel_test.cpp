/*
 * Tests the command channel against a scripted WebSocket test server whose handler plays the
 * browser. The handler reads the client's frames and writes chosen replies, while the client side
 * runs inside run_task and checks three things: what cdp_send_command, wait_for_event and
 * cdp_page_height return, and what they leave in the session's events and buffer. command_outcome
 * turns both a result and a thrown Failure into one string, so each outcome can be compared with a
 * single expectation. Handlers report what they saw through promises, which are read only after
 * run_task returns.
 */
#include "cdp/cdp_channel.h"

#include "ws_test_server.h"

#include "platform/json_text.h"

#include <gtest/gtest.h>

#include <thread>

namespace lf::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// json::parse throws if the client wrote a payload that is not JSON, so a malformed command fails
// the test on the server side.
json read_command(tcp::socket& s) { return json::parse(read_client_frame(s).payload); }
void send_text(tcp::socket& s, const std::string& text) { write_all(s, text_frame(text)); }

// What one cdp_send_command ends with: the result's compact text or "error: <text>".
Task<std::string> command_outcome(CdpSession& conn, const std::string& method,
                                  std::chrono::steady_clock::duration deadline = 30s) {
  // Only Failure is turned into text here; protocol errors, timeouts and connection errors all
  // arrive as Failure, and any other exception still escapes and fails the test.
  try {
    // An empty object, not a null json, so the command goes out with "params":{} as the
    // Page.enable expectation below requires.
    json params = json::object();
    co_return (co_await cdp_send_command(conn, method, params, deadline)).dump();
  } catch (const Failure& failure) {
    co_return std::string("error: ") + failure.what();
  }
}

// The metrics are set in one key order but must reach the wire sorted (deviceScaleFactor, height,
// mobile, width) and compact, with ids counting 1 and then 2.
TEST(CdpSendCommand, NumbersCommandsFromOneAndWritesSortedCompactJson) {
  std::promise<std::vector<std::string>> texts;
  WsTestServer server([&](tcp::socket& s) {
    accept_upgrade(s);
    std::vector<std::string> seen;
    seen.push_back(read_client_frame(s).payload);
    send_text(s, R"({"id":1,"result":{"ok":true}})");
    seen.push_back(read_client_frame(s).payload);
    // The id comes after result here, so the reply must be matched by its id field and not by key
    // position.
    send_text(s, R"({"result":{},"id":2})");
    // Set only after both frames were read, so the get() after run_task blocks until the server
    // has seen both commands.
    texts.set_value(seen);
  });
  run_task([&]() -> Task<void> {
    CdpSession conn = co_await ws_connect(server.port(), "/");
    json metrics = json::object();
    metrics["width"] = 1280u;
    metrics["height"] = 900u;
    // An integer 1, so it is written as 1 and not 1.0.
    metrics["deviceScaleFactor"] = 1;
    metrics["mobile"] = false;
    EXPECT_EQ((co_await cdp_send_command(conn, "Emulation.setDeviceMetricsOverride", metrics)),
              json::parse(R"({"ok":true})"));
    EXPECT_EQ(co_await command_outcome(conn, "Page.enable"), "{}");
    // Two commands took ids 1 and 2, so the next one would be 3.
    EXPECT_EQ(conn.next_id, 3u);
  }());
  const std::vector<std::string> seen = texts.get_future().get();
  EXPECT_EQ(seen[0],
            R"({"id":1,"method":"Emulation.setDeviceMetricsOverride","params":{"deviceScaleFactor":1,"height":900,"mobile":false,"width":1280}})");
  EXPECT_EQ(seen[1], R"({"id":2,"method":"Page.enable","params":{}})");
}

TEST(CdpSendCommand, ReplyShapes) {
  struct Case {
    std::string reply;
    std::string outcome;
  };
  // A reply with no result reads as an empty object. An error wins even when a result is also
  // present. The error value is written compact and sorted (code before message) whatever its JSON
  // type, even a plain string.
  const std::vector<Case> cases = {
      {R"({"id":1,"result":{}})", "{}"},
      {R"({"id":1})", "{}"},
      {R"({"id":1,"result":{"a":1},"error":{"message":"No target","code":-32000}})",
       R"(error: CDP error for Test.method: {"code":-32000,"message":"No target"})"},
      {R"({"id":1,"error":"plain"})", R"(error: CDP error for Test.method: "plain")"},
  };
  for (const Case& c : cases) {
    // A new server for each case, so every reply answers a fresh session's first command, id 1.
    WsTestServer server([&](tcp::socket& s) {
      accept_upgrade(s);
      read_client_frame(s);
      send_text(s, c.reply);
    });
    const std::string outcome = run_task([&]() -> Task<std::string> {
      CdpSession conn = co_await ws_connect(server.port(), "/");
      co_return co_await command_outcome(conn, "Test.method");
    }());
    EXPECT_EQ(outcome, c.outcome) << c.reply;
  }
}

// A value nested `depth` deep: arrays, or objects holding one member each.
std::string nested_text(std::size_t depth, bool objects) {
  // With depth 2 this gives "[[]]" for arrays and {"e":{"e":1}} for objects.
  if (!objects) return std::string(depth, '[') + std::string(depth, ']');
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += R"({"e":)";
  return text + "1" + std::string(depth, '}');
}

TEST(CdpSendCommand, ADeepErrorIsWrittenWhole) {
  for (bool objects : {false, true}) {
    // 100000 levels deep: the error text must still be written out in full. The check uses
    // EXPECT_TRUE with == so that a mismatch prints only the first 200 characters instead of the
    // whole value.
    const std::string deep = nested_text(100000, objects);
    WsTestServer server([&](tcp::socket& s) {
      accept_upgrade(s);
      read_client_frame(s);
      send_text(s, R"({"id":1,"error":)" + deep + "}");
    });
    const std::string outcome = run_task([&]() -> Task<std::string> {
      CdpSession conn = co_await ws_connect(server.port(), "/");
      co_return co_await command_outcome(conn, "Test.method");
    }());
    EXPECT_TRUE(outcome == "error: CDP error for Test.method: " + deep)
        << (objects ? "objects: " : "arrays: ") << outcome.substr(0, 200);
  }
}

// The deep event must be set aside and the deep result returned intact; both arrive before the
// command can finish.
TEST(CdpSendCommand, DeepEventsAndResultsAreKeptAndDropped) {
  const std::string deep = nested_text(100000, true);
  WsTestServer server([&](tcp::socket& s) {
    accept_upgrade(s);
    read_client_frame(s);
    send_text(s, R"({"method":"Deep.event","params":)" + deep + "}");
    send_text(s, R"({"id":1,"result":)" + deep + "}");
  });
  run_task([&]() -> Task<void> {
    CdpSession conn = co_await ws_connect(server.port(), "/");
    const json result = co_await cdp_send_command(conn, "Test.method", json::object());
    EXPECT_TRUE(compact_json_text(result) == deep);
    EXPECT_EQ(conn.events.size(), 1u);
  }());
}

TEST(CdpSendCommand, ABrowserThatDropsTheConnectionFailsEveryLaterCommandAtOnce) {
  // As the capture goes on after the language commands, each later command must end at once,
  // not wait on the dead socket.
  WsTestServer server([&](tcp::socket& s) {
    accept_upgrade(s);
    read_client_frame(s);  // Network.enable, then the browser goes away
  });
  // Each command gets a 2 s deadline. All five must end with the same connection error, not with a
  // timeout.
  const std::vector<std::string> outcomes = run_task([&]() -> Task<std::vector<std::string>> {
    CdpSession conn = co_await ws_connect(server.port(), "/");
    std::vector<std::string> seen;
    for (const char* method : {"Network.enable", "Network.setExtraHTTPHeaders",
                               "Emulation.setLocaleOverride", "Page.enable", "Page.navigate"})
      seen.push_back(co_await command_outcome(conn, method, 2s));
    co_return seen;
  }());
  EXPECT_EQ(outcomes, std::vector<std::string>(5, "error: ws: connection closed mid-frame"));
}

TEST(CdpSendCommand, OnlyAnIntegerIdMatchesAndEventsAreSetAside) {
  WsTestServer server([&](tcp::socket& s) {
    accept_upgrade(s);
    read_client_frame(s);
    // A float id does not match command 1. Because the message has a method, it is kept as an
    // event.
    send_text(s, R"({"id":1.0,"method":"Float.id","result":{"wrong":1}})");
    // A string id matches nothing and, having no method, is not kept.
    send_text(s, R"({"id":"1","result":{"wrong":2}})");
    // An id with no pending command is dropped, as is the array message two lines down; neither
    // counts toward the two events.
    send_text(s, R"({"id":7,"result":{"late":true}})");
    send_text(s, R"({"method":"Page.loadEventFired","params":{"n":1}})");
    send_text(s, R"([1,2])");
    send_text(s, R"({"id":1,"result":{"right":true}})");
  });
  run_task([&]() -> Task<void> {
    CdpSession conn = co_await ws_connect(server.port(), "/");
    EXPECT_EQ(co_await command_outcome(conn, "Page.navigate"), R"({"right":true})");
    EXPECT_EQ(conn.events.size(), 2u);
    if (conn.events.size() != 2) co_return;
    EXPECT_EQ(conn.events[0]["method"], "Float.id");
    EXPECT_EQ(conn.events[1]["method"], "Page.loadEventFired");
  }());
}

TEST(CdpSendCommand, ConnectionErrorsPassThroughUnchanged) {
  WsTestServer server([&](tcp::socket& s) {
    accept_upgrade(s);
    read_client_frame(s);
    // Opcode 8 is a WebSocket close frame. Its error text must come through exactly, with no CDP
    // prefix added.
    write_all(s, server_frame(8, ""));
  });
  const std::string outcome = run_task([&]() -> Task<std::string> {
    CdpSession conn = co_await ws_connect(server.port(), "/");
    co_return co_await command_outcome(conn, "Page.enable");
  }());
  EXPECT_EQ(outcome, "error: ws: server sent close frame");
}

TEST(CdpSendCommand, TimesOutAndALateReplyIsDroppedLater) {
  WsTestServer server([&](tcp::socket& s) {
    accept_upgrade(s);
    // Reading this second command shows the client has moved on, so the late id 1 reply that
    // follows arrives while command 2 is pending.
    read_client_frame(s);  // command 1 gets no answer in time
    const json second = read_command(s);
    send_text(s, R"({"id":1,"result":{"late":true}})");
    // Echoes whatever id the client chose for the second command rather than assuming it.
    send_text(s, json{{"id", second["id"]}, {"result", {{"second", true}}}}.dump());
  });
  run_task([&]() -> Task<void> {
    CdpSession conn = co_await ws_connect(server.port(), "/");
    EXPECT_EQ(co_await command_outcome(conn, "Slow.method", 200ms),
              "error: CDP command 'Slow.method' timed out after 30s");
    EXPECT_EQ(co_await command_outcome(conn, "Next.method"), R"({"second":true})");
    // The late id 1 reply was neither returned to the second command nor kept as an event.
    EXPECT_TRUE(conn.events.empty());
  }());
}

TEST(CdpSendCommand, EveryEventRestartsTheDeadline) {
  // Eight events 250 ms apart outlast a 1 s deadline only if each one restarts it.
  WsTestServer server([&](tcp::socket& s) {
    accept_upgrade(s);
    read_client_frame(s);
    for (int i = 0; i < 8; ++i) {
      std::this_thread::sleep_for(250ms);
      send_text(s, json{{"method", "Network.dataReceived"}, {"params", {{"i", i}}}}.dump());
    }
    send_text(s, R"({"id":1,"result":{"done":true}})");
  });
  run_task([&]() -> Task<void> {
    CdpSession conn = co_await ws_connect(server.port(), "/");
    EXPECT_EQ(co_await command_outcome(conn, "Page.navigate", 1s), R"({"done":true})");
    // All eight events read while waiting for the reply are set aside, not lost.
    EXPECT_EQ(conn.events.size(), 8u);
  }());
}

TEST(WaitForEvent, TakesTheOldestSetAsideEventAndLeavesTheRest) {
  run_task([&]() -> Task<void> {
    auto executor = co_await asio::this_coro::executor;
    // A session on an unconnected socket with next_id 1. Nothing can be read from it, so the wait
    // must be satisfied from events already set aside.
    CdpSession conn{tcp::socket(executor), {}, {}, 1};
    conn.events.push_back(json::parse(R"({"method":"Other","params":{}})"));
    conn.events.push_back(json::parse(R"({"method":"Page.loadEventFired","params":{"n":1}})"));
    conn.events.push_back(json::parse(R"({"method":"Page.loadEventFired","params":{"n":2}})"));
    // Takes the first matching event (n 1) and keeps Other and the later n 2 in their order.
    co_await wait_for_event(conn, "Page.loadEventFired", 15s);
    EXPECT_EQ(conn.events.size(), 2u);
    if (conn.events.size() != 2) co_return;
    EXPECT_EQ(conn.events[0]["method"], "Other");
    EXPECT_EQ(conn.events[1]["params"]["n"], 2);
  }());
}

TEST(WaitForEvent, FindsAnEventThatArrivedBeforeTheReply) {
  WsTestServer server([&](tcp::socket& s) {
    accept_upgrade(s);
    read_client_frame(s);
    send_text(s, R"({"method":"Page.loadEventFired","params":{}})");
    send_text(s, R"({"id":1,"result":{}})");
    read_exactly(s, 1);  // no further messages: the wait must not need any
  });
  run_task([&]() -> Task<void> {
    CdpSession conn = co_await ws_connect(server.port(), "/");
    // The outcome is ignored. The event that arrived before the reply is set aside while the
    // command runs.
    co_await command_outcome(conn, "Page.navigate");
    EXPECT_EQ(conn.events.size(), 1u);
    co_await wait_for_event(conn, "Page.loadEventFired", 15s);
    EXPECT_TRUE(conn.events.empty());
  }());
}

TEST(WaitForEvent, ReadsUntilTheNamedEventKeepingOthers) {
  WsTestServer server([&](tcp::socket& s) {
    accept_and_greet(s);
    send_text(s, R"({"method":"Page.frameNavigated","params":{}})");
    // A reply-shaped message with no method is not kept. "After" stays unread because the wait
    // stops at the named event.
    send_text(s, R"({"id":99})");
    send_text(s, R"({"method":"Page.loadEventFired","params":{}})");
    send_text(s, R"({"method":"After","params":{}})");
  });
  run_task([&]() -> Task<void> {
    CdpSession conn = co_await connect_and_greet(server.port());
    co_await wait_for_event(conn, "Page.loadEventFired", 15s);
    EXPECT_EQ(conn.events.size(), 1u);
    if (conn.events.size() != 1) co_return;
    EXPECT_EQ(conn.events[0]["method"], "Page.frameNavigated");
  }());
}

TEST(WaitForEvent, TheLimitIsOneBudgetForTheWholeWait) {
  // Events 250 ms apart for 2 s, then the awaited one: a 1 s budget ends long before it.
  WsTestServer server([&](tcp::socket& s) {
    accept_and_greet(s);
    for (int i = 0; i < 8; ++i) {
      std::this_thread::sleep_for(250ms);
      send_text(s, json{{"method", "Network.dataReceived"}, {"params", {{"i", i}}}}.dump());
    }
    send_text(s, R"({"method":"Page.loadEventFired","params":{}})");
  });
  run_task([&]() -> Task<void> {
    CdpSession conn = co_await connect_and_greet(server.port());
    co_await wait_for_event(conn, "Page.loadEventFired", 1s);
    // Fewer than eight events shows the wait gave up around the 1 s mark instead of restarting
    // with each event. Every event read before that is kept.
    EXPECT_LT(conn.events.size(), 8u);
    for (const json& event : conn.events) EXPECT_EQ(event["method"], "Network.dataReceived");
  }());
}

TEST(WaitForEvent, ADeadlineInTheMiddleOfAFrameLeavesTheStreamAtTheFrame) {
  const std::string frame = text_frame(R"({"method":"Page.loadEventFired","params":{}})");
  WsTestServer server([&](tcp::socket& s) {
    accept_and_greet(s);
    // Only the first 10 bytes of the frame are sent, so the 300 ms wait times out in mid-frame
    // with those bytes held in conn.buffer.
    write_all(s, frame.substr(0, 10));
    read_client_frame(s);  // the client's first wait has ended
    write_all(s, frame.substr(10));
  });
  run_task([&]() -> Task<void> {
    CdpSession conn = co_await connect_and_greet(server.port());
    co_await wait_for_event(conn, "Page.loadEventFired", 300ms);
    EXPECT_EQ(conn.buffer, frame.substr(0, 10));
    // Any frame from the client tells the server to send the rest. The next read must join the
    // buffered prefix with the remainder, so a timeout must not throw away partial bytes.
    co_await ws_write_frame(conn, 1, "go on");
    const json message = co_await ws_read_message(conn);
    EXPECT_EQ(message["method"], "Page.loadEventFired");
  }());
}

TEST(WaitForEvent, AReadFailureIsPrintedAndEndsTheWait) {
  WsTestServer server([&](tcp::socket& s) {
    accept_and_greet(s);
    write_all(s, server_frame(8, ""));
  });
  // Capture starts before run_task so the message printed inside the wait is caught;
  // wait_for_event reports the failure this way instead of throwing.
  testing::internal::CaptureStderr();
  run_task([&]() -> Task<void> {
    CdpSession conn = co_await connect_and_greet(server.port());
    co_await wait_for_event(conn, "Page.loadEventFired", 15s);
  }());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[cdp] wait_for_event('Page.loadEventFired') recv error: ws: server sent close frame\n");
}

TEST(CdpPageHeight, EvaluatesTheFixedExpressionAndKeepsOnlyIntegers) {
  struct Case {
    std::string value;
    std::uint32_t height;
  };
  // Only a non-negative integer is kept and anything else gives 0. 4294967297 is 2^32 + 1 and must
  // come back as 1, its value modulo 2^32.
  const std::vector<Case> cases = {{"2400", 2400},  {"2400.5", 0}, {"\"2400\"", 0},
                                   {"-5", 0},       {"null", 0},   {"4294967297", 1}};
  for (const Case& c : cases) {
    std::promise<json> command;
    WsTestServer server([&](tcp::socket& s) {
      accept_upgrade(s);
      command.set_value(read_command(s));
      // The number sits under result.result.value, the shape a Runtime.evaluate reply takes.
      send_text(s, R"({"id":1,"result":{"result":{"type":"number","value":)" + c.value + "}}}");
    });
    const std::uint32_t height = run_task([&]() -> Task<std::uint32_t> {
      CdpSession conn = co_await ws_connect(server.port(), "/");
      co_return co_await cdp_page_height(conn);
    }());
    EXPECT_EQ(height, c.height) << c.value;
    // The command text is fixed: the same expression with returnByValue set, ids starting at 1.
    const std::string expected =
        R"x({"id":1,"method":"Runtime.evaluate","params":{"expression":"Math.max(document.body.scrollHeight, document.documentElement.scrollHeight)","returnByValue":true}})x";
    EXPECT_EQ(command.get_future().get().dump(), expected);
  }
}

}  // namespace
}  // namespace lf::test
