#include "cdp/message_json.h"

#include "cdp/ws_client.h"
#include "ws_test_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lf::test {
namespace {

using nlohmann::json;

const std::string LONG_A(70000, 'A');  // long enough to be lifted out of the text
const std::string LONG_B(5000, 'b');

std::string in_quotes(const std::string& text) { return "\"" + text + "\""; }

// Every text must read exactly as the general reader reads it.
TEST(ParseMessageJson, GivesWhatTheGeneralReaderGives) {
  const std::vector<std::string> texts = {
      R"({"id":1,"result":{"data":)" + in_quotes(LONG_A) + "}}",
      in_quotes(LONG_A),
      "[" + in_quotes(LONG_A) + "," + in_quotes(LONG_B) + ", 1, -2, 3.5, true, null, " + in_quotes(LONG_B) + "]",
      // A long key is not lifted; a repeated key keeps its last value.
      "{" + in_quotes(LONG_A) + ": 1, \"k\": " + in_quotes(LONG_B) + ", \"k\" : " + in_quotes(LONG_A) + "}",
      // Escapes (an escaped quote and backslash included) keep a string with the general reader.
      R"({"esc":")" + LONG_A + R"(\"\\\n\u00e9", "after":)" + in_quotes(LONG_B) + "}",
      R"({"a":[{"b":[)" + in_quotes(LONG_B) + R"(,{"c":)" + in_quotes(LONG_A) + R"(}]},"\\"],"d":"x"} )",
      // Nested arrays whose elements are lifted strings between ordinary ones.
      R"([["s",)" + in_quotes(LONG_B) + R"(,"t"],[)" + in_quotes(LONG_A) + R"(],{"u":"v"}])",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(parse_message_json(text), json::parse(text)) << text.substr(0, 80);
  }
}

TEST(ParseMessageJson, FailsWithTheGeneralReadersError) {
  const std::vector<std::string> texts = {
      R"({"data":)" + in_quotes(LONG_A) + "} x",
      R"({"data":)" + in_quotes(LONG_A) + ",}",
      R"({"data":)" + in_quotes(LONG_A),
      R"({"data":")" + LONG_A,
      R"({"data":")" + LONG_A + "\x01\"}",
      "[" + in_quotes(LONG_A) + " " + in_quotes(LONG_A) + "]",
      "[" + in_quotes(LONG_A) + ",1e999]",
  };
  for (const std::string& text : texts) {
    std::string expected;
    try {
      json::parse(text);
    } catch (const json::exception& e) {
      expected = e.what();
    }
    ASSERT_FALSE(expected.empty()) << text.substr(0, 80);
    try {
      parse_message_json(text);
      ADD_FAILURE() << "accepted: " << text.substr(0, 80);
    } catch (const json::exception& e) {
      EXPECT_EQ(e.what(), expected);
    }
  }
}

// A screenshot-sized reply arrives whole through the WebSocket reader, masked or not, and the
// bytes that follow it in the same read stay for the next message.
TEST(ParseMessageJson, AScreenshotSizedFrameReadsWhole) {
  std::string data(6 << 20, 'Q');
  for (std::size_t i = 0; i < data.size(); i += 7) data[i] = "+/09az="[i % 7];
  const std::string reply = R"({"id":7,"result":{"data":)" + in_quotes(data) + "}}";
  WsTestServer server([&](tcp::socket& s) {
    accept_and_greet(s);
    write_all(s, server_frame(1, reply, true) + text_frame(R"({"method":"after"})"));
  });
  const auto read_both = [](std::uint16_t port) -> Task<std::vector<json>> {
    CdpSession conn = co_await connect_and_greet(port);
    std::vector<json> messages;
    json first = co_await ws_read_message(conn);
    messages.push_back(std::move(first));
    json second = co_await ws_read_message(conn);
    messages.push_back(std::move(second));
    co_return messages;
  };
  const std::vector<json> messages = run_task(read_both(server.port()));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["id"], 7);
  EXPECT_EQ(messages[0]["result"]["data"].get_ref<const std::string&>(), data);
  EXPECT_EQ(messages[1], json({{"method", "after"}}));
}

}  // namespace
}  // namespace lf::test
