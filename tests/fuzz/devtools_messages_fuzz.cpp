// libFuzzer target: any bytes from the browser's end of a DevTools connection (frames of every
// kind and size, cut anywhere, holding any text) give messages, error texts or the end of the
// stream: never a crash, a hang, recursion as deep as the input, or an exception escaping the
// client. The input is played through a real socket into the client's frame and message readers
// while the client sends commands as the capture does.
#include "cdp/cdp_channel.h"
#include "cdp/message_json.h"
#include "cdp/ws_client.h"
#include "platform/failure.h"
#include "platform/json_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/socket.h>

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace asio = lf::asio;
using asio::ip::tcp;

constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

[[noreturn]] void fault() { __builtin_trap(); }

bool is_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c > 0x7f) return false;
  return true;
}

// The bulk reader of large messages must give what the general reader gives, value and failure
// alike; and the iterative writer must write what nlohmann's own writes (compared on inputs
// shallow enough for nlohmann's recursion).
void check_message_reader(std::string_view text) {
  if (!is_ascii(text)) return;
  const json expected = json::parse(text, nullptr, false);
  std::string written;
  bool failed = false;
  try {
    written = lf::compact_json_text(lf::parse_message_json(std::string(text)));
  } catch (const json::exception&) {
    failed = true;
  }
  if (failed != expected.is_discarded()) fault();
  if (failed) return;
  if (written != lf::compact_json_text(expected)) fault();
  if (text.size() < 1024 && written != expected.dump(-1, ' ', false, json::error_handler_t::replace))
    fault();
}

// The browser's end: writes the input, closes its sending half, then takes in whatever the
// client writes until the client hangs up.
lf::Task<void> play_browser(tcp::socket& browser, std::string_view input) {
  co_await asio::async_write(browser, asio::buffer(input.data(), input.size()), as_result);
  boost::system::error_code ignored;
  browser.shutdown(tcp::socket::shutdown_send, ignored);
  std::array<char, 65536> sink;
  for (;;) {
    auto [error, n] = co_await browser.async_read_some(asio::buffer(sink), as_result);
    if (error) break;
  }
}

// The client's end: commands one at a time until the stream ends, as the capture sends them.
lf::Task<void> play_client(lf::CdpSession& conn) {
  for (int i = 0; i < 64 && conn.failure.empty(); ++i) {
    try {
      const json result = co_await lf::cdp_send_command(conn, "Fuzz.method", json::object(), 10s);
      (void)lf::compact_json_text(result);
    } catch (const lf::Failure&) {
    }
  }
  // Once the stream has failed, every later call fails at once with its first error.
  if (!conn.failure.empty()) {
    const std::string first = conn.failure;
    for (int i = 0; i < 2; ++i) {
      std::string again;
      try {
        co_await lf::cdp_send_command(conn, "Fuzz.after", json::object(), 10s);
      } catch (const lf::Failure& failure) {
        again = failure.what();
      }
      if (again != first) fault();
    }
  }
  for (const json& event : conn.events) (void)lf::compact_json_text(event);
  boost::system::error_code ignored;
  conn.stream.close(ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_message_reader(input);

  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
  asio::io_context io;
  tcp::socket client(io);
  tcp::socket browser(io);
  client.assign(tcp::v4(), ends[0]);  // a stream socket is all the client asks of its peer
  browser.assign(tcp::v4(), ends[1]);
  lf::CdpSession conn{std::move(client), {}, {}, 1, {}};
  // Nothing may escape either end.
  auto must_not_throw = [](std::exception_ptr error) {
    if (error) fault();
  };
  asio::co_spawn(io, play_browser(browser, input), must_not_throw);
  asio::co_spawn(io, play_client(conn), must_not_throw);
  io.run();
  return 0;
}
