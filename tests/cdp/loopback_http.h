// A cpp-httplib server on 127.0.0.1 with a free port, run on its own thread: register routes on
// `server`, then call start().
#pragma once

#include <httplib.h>

#include <chrono>
#include <thread>

namespace lf::test {

struct LoopbackHttp {
  httplib::Server server;
  int port = 0;
  std::thread thread;

  LoopbackHttp() { port = server.bind_to_any_port("127.0.0.1"); }
  void start() {
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackHttp() {
    server.stop();
    if (thread.joinable()) thread.join();
  }
};

}  // namespace lf::test
