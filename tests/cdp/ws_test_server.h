// A scriptable WebSocket peer on 127.0.0.1 for the DevTools client tests: it accepts one
// connection on its own thread and runs the test's script against the raw socket, so a test can
// write any frame (masked, oversized, ping, close, broken) and read the client's frames back.
#pragma once

#include "cdp/ws_client.h"
#include "platform/failure.h"
#include "platform/runtime.h"
#include "support/test_env.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace lf::test {

using asio::ip::tcp;

inline void write_all(tcp::socket& socket, const std::string& bytes) {
  asio::write(socket, asio::buffer(bytes));
}

inline std::string read_exactly(tcp::socket& socket, std::size_t count) {
  std::string bytes(count, '\0');
  asio::read(socket, asio::buffer(bytes));
  return bytes;
}

// The client's upgrade request, up to and including the blank line.
inline std::string read_request(tcp::socket& socket) {
  std::string request;
  while (request.find("\r\n\r\n") == std::string::npos) request += read_exactly(socket, 1);
  return request;
}

inline const std::string SWITCHING_PROTOCOLS =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Accept: ignored\r\n\r\n";

inline std::string accept_upgrade(tcp::socket& socket) {
  std::string request = read_request(socket);
  write_all(socket, SWITCHING_PROTOCOLS);
  return request;
}

// One frame as the client wrote it, payload unmasked.
struct ClientFrame {
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  std::string extended_length;  // the 0, 2 or 8 length bytes after the second byte
  std::string key;
  std::string payload;
  std::uint8_t opcode() const { return first & 0x0f; }
  bool masked() const { return (second & 0x80) != 0; }
  std::uint8_t length_code() const { return second & 0x7f; }
};

inline ClientFrame read_client_frame(tcp::socket& socket) {
  ClientFrame frame;
  const std::string head = read_exactly(socket, 2);
  frame.first = static_cast<std::uint8_t>(head[0]);
  frame.second = static_cast<std::uint8_t>(head[1]);
  std::uint64_t length = frame.length_code();
  if (length == 126 || length == 127) {
    frame.extended_length = read_exactly(socket, length == 126 ? 2 : 8);
    length = 0;
    for (unsigned char b : frame.extended_length) length = (length << 8) | b;
  }
  if (frame.masked()) frame.key = read_exactly(socket, 4);
  frame.payload = read_exactly(socket, length);
  if (frame.masked())
    for (std::size_t i = 0; i < frame.payload.size(); ++i) frame.payload[i] ^= frame.key[i % 4];
  return frame;
}

// The server sends frames only after the client's first frame: bytes that arrive together with
// the 101 answer are discarded by the client, as the protocol allows.
inline void accept_and_greet(tcp::socket& socket) {
  accept_upgrade(socket);
  read_client_frame(socket);
}

// A server frame; `masked` uses the key 01 02 03 04.
inline std::string server_frame(std::uint8_t opcode, const std::string& payload, bool masked = false,
                                bool final_fragment = true) {
  std::string frame;
  frame.push_back(static_cast<char>((final_fragment ? 0x80 : 0) | opcode));
  const std::uint8_t mask_bit = masked ? 0x80 : 0;
  const std::uint64_t n = payload.size();
  if (n < 126) {
    frame.push_back(static_cast<char>(mask_bit | n));
  } else if (n < 65536) {
    frame.push_back(static_cast<char>(mask_bit | 126));
    for (int shift = 8; shift >= 0; shift -= 8) frame.push_back(static_cast<char>(n >> shift));
  } else {
    frame.push_back(static_cast<char>(mask_bit | 127));
    for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<char>(n >> shift));
  }
  const std::array<char, 4> key = {1, 2, 3, 4};
  if (masked) frame.append(key.data(), key.size());
  for (std::size_t i = 0; i < payload.size(); ++i)
    frame.push_back(masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i]);
  return frame;
}

inline std::string text_frame(const std::string& payload) { return server_frame(1, payload); }

// Accepts one connection and runs `script` on it in a thread; the socket closes when the script
// returns. Failures inside the script (the client hung up) end it quietly.
class WsTestServer {
 public:
  explicit WsTestServer(std::function<void(tcp::socket&)> script)
      : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this, script = std::move(script)] {
      try {
        tcp::socket socket(io_);
        acceptor_.accept(socket);
        script(socket);
        socket.shutdown(tcp::socket::shutdown_both);
      } catch (const std::exception&) {
      }
    });
  }
  ~WsTestServer() {
    boost::system::error_code ignored;
    if (thread_.joinable()) thread_.join();
    acceptor_.close(ignored);
  }
  std::uint16_t port() const { return port_; }

 private:
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// The client side of accept_and_greet.
inline Task<CdpSession> connect_and_greet(std::uint16_t port) {
  CdpSession conn = co_await ws_connect(port, "/");
  co_await ws_write_frame(conn, 1, "hello");
  co_return conn;
}

// The text of the Failure that `task` ends with ("" when it succeeds).
template <class T>
std::string failure_text(Task<T> task) {
  try {
    run_task([t = std::move(task)]() mutable -> Task<void> { co_await std::move(t); }());
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace lf::test
