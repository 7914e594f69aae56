// A cpp-httplib server on a loopback address (127.0.0.1 unless another is set before start(), a
// free port) running on its own thread for one test.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace lf::test {

struct LoopbackServer {
  httplib::Server server;
  std::thread thread;
  std::string host = "127.0.0.1";
  int port = 0;

  // Call after registering the handlers.
  void start() {
    port = server.bind_to_any_port(host);
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~LoopbackServer() {
    server.stop();
    if (thread.joinable()) thread.join();
  }
  std::string url(const std::string& path) const {
    return "http://" + host + ":" + std::to_string(port) + path;
  }
};

}  // namespace lf::test
