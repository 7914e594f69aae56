// A minimal WebSocket client (RFC 6455, version 13) for the browser's DevTools endpoint on the
// loopback interface: plain TCP to 127.0.0.1, a fixed-key upgrade, masked client frames, and server
// frames read one at a time, each data frame holding one JSON value. No TLS, extensions,
// subprotocols, fragment joining or closing handshake.
//
// Every operation throws lf::Failure whose text is the whole error (e.g. "ws: server sent close
// frame"). Callers that race a read against a deadline (see cdp_channel.h) catch it inside the
// raced branch. Once a read or write has failed on the socket itself (end of stream, reset, a
// write that broke off), the stream is unusable: every later call fails at once with that first
// error instead of waiting on a socket that will never answer.
#pragma once

#include "platform/runtime.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lf {

// One DevTools connection. Dropping it closes the TCP connection without a close frame.
struct CdpSession {
  asio::ip::tcp::socket stream;
  std::string buffer;                 // bytes read from `stream` and not yet consumed
  std::deque<nlohmann::json> events;  // messages set aside while a command waited, oldest first
  std::uint64_t next_id = 1;          // id of the next command
  std::string failure;                // the first socket failure; empty while the stream is usable
};

struct WsAddress {
  std::uint16_t port = 0;
  std::string path;  // begins with "/"
};

// Splits "ws://host:port/path" into port and path (the host is not kept: we always connect to
// 127.0.0.1). Throws Failure with "unexpected ws url scheme: …", "no port in ws url: …" or
// "bad port '…' in …: …".
WsAddress parse_ws_url(std::string_view url);

// Bounds of the TCP connect and of the upgrade handshake; a bound that strikes fails the step
// with the system's "Connection timed out".
inline constexpr std::chrono::seconds WS_CONNECT_LIMIT{10};
inline constexpr std::chrono::seconds WS_HANDSHAKE_LIMIT{10};

// Connects to 127.0.0.1:port and upgrades to a WebSocket on `path`.
Task<CdpSession> ws_connect(std::uint16_t port, std::string path);

// Bound of one frame write, the same as the wait for each message (cdp_channel.h): a peer that
// stops reading cannot hold a write forever. A write that strikes it fails with "ws write frame:
// Connection timed out".
inline constexpr std::chrono::seconds WS_WRITE_LIMIT{30};

// Writes one final, masked client frame with `opcode` (1 text, 10 pong) within `limit`.
Task<void> ws_write_frame(CdpSession& conn, std::uint8_t opcode, std::string_view payload,
                          std::chrono::steady_clock::duration limit = WS_WRITE_LIMIT);

// Exactly `count` bytes from the front of the connection's buffer, reading more as needed.
Task<std::string> ws_read_exact(CdpSession& conn, std::size_t count);

// The next data frame's payload as one JSON value; pings are answered, other control frames
// skipped, a close frame is an error. A frame is taken from the buffer only once it is complete,
// so a read abandoned at a deadline leaves the stream at a frame boundary.
Task<nlohmann::json> ws_read_message(CdpSession& conn);

}  // namespace lf
