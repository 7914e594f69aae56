// Reading one large DevTools reply: a loopback WebSocket peer answers each command with one text
// frame holding {"id":N,"result":{"data":"<base64 of SIZE_MIB MiB>"}}, as the browser answers a
// whole-page screenshot. Times cdp_send_command from writing the command to the parsed reply
// (socket reads, frame assembly, UTF-8 check, JSON parse), and separately the base64 decode the
// capture does next.
//   cdp_frame_bench [SIZE_MIB=40] [RUNS=7]
#include "cdp/cdp_channel.h"
#include "cdp/ws_client.h"
#include "platform/base64.h"
#include "platform/runtime.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace asio = lf::asio;

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// asio::read either fills the whole buffer or throws, so the returned string always holds exactly
// count bytes.
std::string read_exactly(tcp::socket& socket, std::size_t count) {
  std::string bytes(count, '\0');
  asio::read(socket, asio::buffer(bytes));
  return bytes;
}

// Reads and discards one masked client frame.
void skip_client_frame(tcp::socket& socket) {
  // The low seven bits of the second byte give the payload length. The values 126 and 127 mean
  // that a 16-bit or 64-bit big-endian length follows instead.
  const std::string head = read_exactly(socket, 2);
  std::uint64_t length = static_cast<unsigned char>(head[1]) & 0x7f;
  if (length == 126 || length == 127) {
    const std::string extended = read_exactly(socket, length == 126 ? 2 : 8);
    length = 0;
    for (unsigned char b : extended) length = (length << 8) | b;
  }
  // Client frames are masked, so four mask-key bytes come before the payload, and both are read
  // and dropped. A 30-byte command, for example, has 0x9e in its second byte, giving length 30,
  // and 34 bytes are read here.
  read_exactly(socket, 4 + length);
}

// Server frames go out unmasked. 0x81 is FIN plus the text opcode, and the length always takes the
// 64-bit form (127, then eight big-endian bytes), even when it would fit a shorter one.
std::string frame_header(std::uint64_t length) {
  std::string header(1, static_cast<char>(0x81));
  header.push_back(static_cast<char>(127));
  for (int shift = 56; shift >= 0; shift -= 8) header.push_back(static_cast<char>(length >> shift));
  return header;
}

// Accepts one connection, upgrades it, and answers `runs` commands with the big reply.
void serve(tcp::acceptor& acceptor, const std::string& data, int runs) {
  tcp::socket socket(acceptor.get_executor());
  acceptor.accept(socket);
  std::string request;
  while (request.find("\r\n\r\n") == std::string::npos) request += read_exactly(socket, 1);
  const std::string answer =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n";
  asio::write(socket, asio::buffer(answer));
  for (int id = 1; id <= runs; ++id) {
    skip_client_frame(socket);
    // Reply ids run from 1 to runs, one for each client frame read just above.
    const std::string prefix = R"({"id":)" + std::to_string(id) + R"(,"result":{"data":")";
    const std::string suffix = R"("}})";
    const std::string header = frame_header(prefix.size() + data.size() + suffix.size());
    // A gather write sends header, prefix, data and suffix as one frame without first copying the
    // large data into a single string.
    const std::array<asio::const_buffer, 4> parts = {asio::buffer(header), asio::buffer(prefix),
                                                     asio::buffer(data), asio::buffer(suffix)};
    asio::write(socket, parts);
  }
}

struct Timings {
  std::vector<double> reply_ms;
  std::vector<double> decode_ms;
  std::size_t decoded_bytes = 0;
};

lf::Task<void> run_client(std::uint16_t port, int runs, Timings& timings) {
  // The client runs on its own io_context on the main thread, while the server blocks on a
  // separate thread.
  lf::CdpSession conn = co_await lf::ws_connect(port, "/devtools/page/BENCH");
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    const nlohmann::json result =
        co_await lf::cdp_send_command(conn, "Page.captureScreenshot", nlohmann::json::object());
    const auto replied = Clock::now();
    // The decode is timed apart from the reply. A failed decode leaves decoded_bytes at 0.
    const std::optional<std::string> png = lf::base64_decode(result["data"].get_ref<const std::string&>());
    const auto decoded = Clock::now();
    timings.reply_ms.push_back(std::chrono::duration<double, std::milli>(replied - start).count());
    timings.decode_ms.push_back(std::chrono::duration<double, std::milli>(decoded - replied).count());
    timings.decoded_bytes = png ? png->size() : 0;
  }
}

void report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%s: best %.1f ms, median %.1f ms, worst %.1f ms (runs:", what, ms.front(),
              ms[ms.size() / 2], ms.back());
  for (double m : ms) std::printf(" %.1f", m);
  std::printf(")\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 40;
  const int runs = argc > 2 ? std::stoi(argv[2]) : 7;

  // Base64 text of random bytes, SIZE_MIB MiB long (a multiple of 4 characters).
  std::string data;
  {
    std::mt19937_64 rng(7);
    // Every three raw bytes encode to four base64 characters, so 40 MiB gives 31457280 raw bytes
    // and exactly 41943040 characters. That raw size is a multiple of 8 for any whole number of
    // MiB, so the 8-byte fill loop covers every byte.
    std::string raw((mib << 20) / 4 * 3, '\0');
    for (std::size_t i = 0; i + 8 <= raw.size(); i += 8) {
      const std::uint64_t v = rng();
      std::memcpy(&raw[i], &v, 8);
    }
    data = lf::base64_encode(raw);
  }

  asio::io_context server_io;
  // Port 0 lets the system choose a free port, which local_endpoint then reads back.
  tcp::acceptor acceptor(server_io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  const std::uint16_t port = acceptor.local_endpoint().port();
  std::thread server([&] {
    try {
      serve(acceptor, data, runs);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "server: %s\n", e.what());
    }
  });

  Timings timings;
  asio::io_context io;
  auto done = asio::co_spawn(io, run_client(port, runs, timings), asio::use_future);
  // run() returns once the client coroutine ends, since it is the only work on this io_context.
  io.run();
  try {
    done.get();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "client: %s\n", e.what());
    // The server thread is joined on the failure path too, because destroying a joinable
    // std::thread terminates the program.
    server.join();
    return 1;
  }
  server.join();

  std::printf("reply frame: %zu bytes of base64 (%zu MiB), decoded %zu bytes, runs: %d\n",
              data.size(), mib, timings.decoded_bytes, runs);
  report("command to parsed reply", timings.reply_ms);
  report("base64 decode", timings.decode_ms);
  return 0;
}
