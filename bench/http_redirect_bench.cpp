// Cost of following redirects and reading answer headers over loopback: each request goes
// through `hops` redirects, and every answer carries `headers` extra header lines.
//   http_redirect_bench HOPS HEADERS REQUESTS RUNS
// Prints, per run, the mean time of one request; then the best and the median run.
#include "platform/http_client.h"
#include "support/loopback_server.h"
#include "support/test_env.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s HOPS HEADERS REQUESTS RUNS\n", argv[0]);
    return 2;
  }
  const int hops = std::atoi(argv[1]), headers = std::atoi(argv[2]);
  const int requests = std::atoi(argv[3]), runs = std::atoi(argv[4]);
  lf::test::LoopbackServer server;
  // Headers and body go out in separate writes: without this, delayed ACKs time the run.
  server.server.set_tcp_nodelay(true);
  server.server.Get(R"(/hop/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    for (int i = 0; i < headers; ++i)
      res.headers.emplace("X-Header-" + std::to_string(i), "a value of some forty bytes, as many are");
    const int left = std::stoi(req.matches[1]);
    if (left == 0) {
      res.set_content("arrived", "text/plain");
      return;
    }
    res.set_redirect("/hop/" + std::to_string(left - 1));
  });
  server.start();
  std::vector<double> means;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < requests; ++n) {
      lf::HttpRequest request;
      request.url = server.url("/hop/" + std::to_string(hops));
      if (lf::test::run_task(lf::http_send(std::move(request))).body != "arrived") return 1;
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    means.push_back(took.count() / requests);
    std::printf("run %d: %.3f ms per request\n", run + 1, means.back());
  }
  std::sort(means.begin(), means.end());
  std::printf("best %.3f ms, median %.3f ms per request (%d hops, %d extra headers)\n", means.front(),
              means[means.size() / 2], hops, headers);
}
