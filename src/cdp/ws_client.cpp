#include "cdp/ws_client.h"

#include "cdp/message_json.h"
#include "cdp/port_text.h"
#include "platform/failure.h"
#include "platform/utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <system_error>
#include <variant>

#include <sys/mman.h>

namespace lf {

namespace {

using asio::ip::tcp;

// Both keys are fixed: the browser checks neither, and a fixed key keeps frames reproducible.
// The handshake key is 22 bytes in base64 ("lumaframe-devtools-key").
constexpr std::string_view HANDSHAKE_KEY = "bHVtYWZyYW1lLWRldnRvb2xzLWtleQ==";
constexpr std::array<std::uint8_t, 4> MASKING_KEY = {0x37, 0xfa, 0x21, 0x3d};

constexpr std::size_t HANDSHAKE_READ_SIZE = 1024;
constexpr std::size_t HANDSHAKE_MAX_HEADERS = 65537;
constexpr std::size_t FRAME_READ_SIZE = 8192;

constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

std::string timed_out_text() { return std::make_error_code(std::errc::timed_out).message(); }

// Builds and checks the upgrade exchange; gives an empty text on success, else the error text.
// Never throws, so it can be raced against the handshake bound.
Task<std::string> run_handshake(tcp::socket& socket, std::uint16_t port, const std::string& path,
                                bool& writing) {
  std::string request = "GET " + path + " HTTP/1.1\r\n";
  request += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  request += "Upgrade: websocket\r\n";
  request += "Connection: Upgrade\r\n";
  request += "Sec-WebSocket-Key: " + std::string(HANDSHAKE_KEY) + "\r\n";
  request += "Sec-WebSocket-Version: 13\r\n";
  request += "\r\n";
  auto [write_error, written] = co_await asio::async_write(socket, asio::buffer(request), as_result);
  if (write_error) co_return "ws handshake write: " + write_error.message();
  writing = false;

  std::string answer;
  std::array<char, HANDSHAKE_READ_SIZE> chunk;
  for (;;) {
    auto [read_error, n] = co_await socket.async_read_some(asio::buffer(chunk), as_result);
    if (read_error == asio::error::eof || (!read_error && n == 0))
      co_return "ws handshake: connection closed before 101 response";
    if (read_error) co_return "ws handshake read: " + read_error.message();
    answer.append(chunk.data(), n);
    if (answer.find("\r\n\r\n") != std::string::npos) break;
    if (answer.size() >= HANDSHAKE_MAX_HEADERS) co_return "ws handshake: response headers too large";
  }

  std::string lowered = utf8_sanitize(answer);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lowered.find("http/1.1 101") == std::string::npos)
    co_return "ws handshake failed (expected 101 Switching Protocols), got: " +
        utf8_sanitize(std::string_view(answer).substr(0, 200));
  // The whole answer is discarded, including anything after the blank line.
  co_return std::string();
}

// Records the stream's first failure and throws it.
[[noreturn]] void fail_stream(CdpSession& conn, std::string text) {
  conn.failure = std::move(text);
  throw Failure(conn.failure);
}

void throw_if_failed(const CdpSession& conn) {
  if (!conn.failure.empty()) throw Failure(conn.failure);
}

// Appends one socket read (up to 8 KiB) to the connection's buffer. A read cancelled at its
// caller's deadline leaves the stream usable; any other failure ends it.
Task<void> read_more(CdpSession& conn) {
  std::array<char, FRAME_READ_SIZE> chunk;
  auto [error, n] = co_await conn.stream.async_read_some(asio::buffer(chunk), as_result);
  if (error == asio::error::operation_aborted) throw Failure("ws read: " + error.message());
  if (error == asio::error::eof || (!error && n == 0))
    fail_stream(conn, "ws: connection closed mid-frame");
  if (error) fail_stream(conn, "ws read: " + error.message());
  conn.buffer.append(chunk.data(), n);
}

Task<void> buffer_at_least(CdpSession& conn, std::size_t count) {
  throw_if_failed(conn);
  while (conn.buffer.size() < count) co_await read_more(conn);
}

bool is_ascii(std::string_view bytes) {
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    any |= word;
  }
  for (; i < bytes.size(); ++i) any |= static_cast<unsigned char>(bytes[i]);
  return (any & 0x8080808080808080ull) == 0;
}

// Invalid UTF-8 is replaced before parsing. ASCII text (every screenshot reply) needs no
// replacement and is handed over as it is.
nlohmann::json parse_payload(std::string payload) {
  if (is_ascii(payload)) return parse_message_json(std::move(payload));
  return nlohmann::json::parse(utf8_sanitize(payload));
}

// Frames from this size on get their whole room at once, backed by huge pages where the system
// allows: a screenshot reply of tens of megabytes otherwise spends most of its time in page faults.
constexpr std::size_t LARGE_FRAME = std::size_t{4} << 20;
constexpr std::size_t MAX_FRAME_RESERVE = std::size_t{1} << 30;
constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;

void reserve_frame_room(std::string& buffer, std::size_t frame_size) {
  if (frame_size < LARGE_FRAME) return;
  buffer.reserve(std::min(frame_size, MAX_FRAME_RESERVE));
  const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t first = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const std::uintptr_t last = (start + buffer.capacity()) & ~(HUGE_PAGE - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Takes the complete frame at the front of the buffer and gives its payload. The payload keeps
// the buffer's storage (the bytes are shifted, not copied out), and the buffer keeps the bytes
// that followed the frame.
std::string take_payload(CdpSession& conn, std::size_t header, std::size_t frame_size) {
  std::string rest = conn.buffer.substr(frame_size);
  std::string payload = std::move(conn.buffer);
  conn.buffer = std::move(rest);
  payload.resize(frame_size);
  payload.erase(0, header);
  return payload;
}

std::uint64_t big_endian(std::string_view bytes) {
  std::uint64_t value = 0;
  for (unsigned char b : bytes) value = (value << 8) | b;
  return value;
}

}  // namespace

WsAddress parse_ws_url(std::string_view url) {
  constexpr std::string_view scheme = "ws://";
  if (url.substr(0, scheme.size()) != scheme)
    throw Failure("unexpected ws url scheme: " + std::string(url));
  std::string_view rest = url.substr(scheme.size());
  const std::size_t slash = rest.find('/');
  std::string_view host_port = slash == std::string_view::npos ? rest : rest.substr(0, slash);
  std::string path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  const std::size_t colon = host_port.rfind(':');
  if (colon == std::string_view::npos) throw Failure("no port in ws url: " + std::string(url));
  std::string_view port_text = host_port.substr(colon + 1);
  PortText port = parse_port_text(port_text);
  if (!port.port)
    throw Failure("bad port '" + std::string(port_text) + "' in " + std::string(url) + ": " +
                  port.fault);
  return WsAddress{*port.port, std::move(path)};
}

Task<CdpSession> ws_connect(std::uint16_t port, std::string path) {
  auto executor = co_await asio::this_coro::executor;
  tcp::socket socket(executor);
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  const std::string connect_prefix = "tcp connect 127.0.0.1:" + std::to_string(port) + ": ";

  asio::steady_timer connect_bound(executor, WS_CONNECT_LIMIT);
  auto connected = co_await (socket.async_connect(endpoint, as_result) ||
                             connect_bound.async_wait(as_result));
  if (connected.index() == 1) throw Failure(connect_prefix + timed_out_text());
  if (auto [error] = std::get<0>(connected); error) throw Failure(connect_prefix + error.message());

  bool writing = true;
  asio::steady_timer handshake_bound(executor, WS_HANDSHAKE_LIMIT);
  auto shaken = co_await (run_handshake(socket, port, path, writing) ||
                          handshake_bound.async_wait(as_result));
  if (shaken.index() == 1)
    throw Failure((writing ? "ws handshake write: " : "ws handshake read: ") + timed_out_text());
  if (const std::string& error = std::get<0>(shaken); !error.empty()) throw Failure(error);

  CdpSession session{std::move(socket), {}, {}, 1, {}};
  co_return session;
}

Task<void> ws_write_frame(CdpSession& conn, std::uint8_t opcode, std::string_view payload,
                          std::chrono::steady_clock::duration limit) {
  throw_if_failed(conn);
  std::string frame;
  frame.reserve(payload.size() + 14);
  frame.push_back(static_cast<char>(0x80 | (opcode & 0x0f)));
  const std::uint64_t length = payload.size();
  if (length < 126) {
    frame.push_back(static_cast<char>(0x80 | length));
  } else if (length < 65536) {
    frame.push_back(static_cast<char>(0x80 | 126));
    for (int shift = 8; shift >= 0; shift -= 8) frame.push_back(static_cast<char>(length >> shift));
  } else {
    frame.push_back(static_cast<char>(0x80 | 127));
    for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<char>(length >> shift));
  }
  for (std::uint8_t b : MASKING_KEY) frame.push_back(static_cast<char>(b));
  for (std::size_t i = 0; i < payload.size(); ++i)
    frame.push_back(static_cast<char>(static_cast<std::uint8_t>(payload[i]) ^ MASKING_KEY[i % 4]));

  // A write that broke off, for whatever reason, may have left part of a frame on the stream:
  // nothing written after it could be read by the peer.
  asio::steady_timer bound(co_await asio::this_coro::executor, limit);
  auto written = co_await (asio::async_write(conn.stream, asio::buffer(frame), as_result) ||
                           bound.async_wait(as_result));
  if (written.index() == 1) fail_stream(conn, "ws write frame: " + timed_out_text());
  if (auto [error, count] = std::get<0>(written); error)
    fail_stream(conn, "ws write frame: " + error.message());
}

Task<std::string> ws_read_exact(CdpSession& conn, std::size_t count) {
  co_await buffer_at_least(conn, count);
  std::string bytes = conn.buffer.substr(0, count);
  conn.buffer.erase(0, count);
  co_return bytes;
}

Task<nlohmann::json> ws_read_message(CdpSession& conn) {
  throw_if_failed(conn);
  for (;;) {
    // Measure the whole frame in the buffer before consuming any of it.
    co_await buffer_at_least(conn, 2);
    const auto first = static_cast<std::uint8_t>(conn.buffer[0]);
    const auto second = static_cast<std::uint8_t>(conn.buffer[1]);
    const std::uint8_t opcode = first & 0x0f;
    const bool masked = (second & 0x80) != 0;
    const std::uint8_t length_code = second & 0x7f;

    std::size_t header = 2;
    std::uint64_t length = length_code;
    if (length_code == 126 || length_code == 127) {
      const std::size_t extended = length_code == 126 ? 2 : 8;
      co_await buffer_at_least(conn, 2 + extended);
      length = big_endian(std::string_view(conn.buffer).substr(2, extended));
      header += extended;
    }
    if (masked) header += 4;
    if (length > conn.buffer.max_size() - header)
      throw Failure("ws read: frame of " + std::to_string(length) + " bytes is too large");
    const std::size_t frame_size = header + static_cast<std::size_t>(length);
    if (conn.buffer.capacity() < frame_size) reserve_frame_room(conn.buffer, frame_size);
    co_await buffer_at_least(conn, frame_size);

    std::array<char, 4> key{};
    if (masked) std::memcpy(key.data(), conn.buffer.data() + header - 4, key.size());
    std::string payload = take_payload(conn, header, frame_size);
    if (masked)
      for (std::size_t i = 0; i < payload.size(); ++i) payload[i] ^= key[i % 4];

    switch (opcode) {
      case 0:
      case 1:
      case 2: {
        const std::size_t payload_size = payload.size();
        try {
          co_return parse_payload(std::move(payload));
        } catch (const nlohmann::json::exception& e) {
          throw Failure(std::string("ws json parse error: ") + e.what() + " (payload " +
                        std::to_string(payload_size) + " bytes)");
        }
      }
      case 8:
        throw Failure("ws: server sent close frame");
      case 9:
        co_await ws_write_frame(conn, 10, payload);
        break;
      default:
        break;
    }
  }
}

}  // namespace lf
