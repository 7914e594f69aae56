/*
 * Starts headless Chromium on a scratch profile with DevTools on port 0, then, on the object's own
 * `io_context`, waits for the chosen port, opens a blank target and connects a session. `evaluate`
 * sends expressions over that session. Each step runs `io_` until its task completes.
 */
#include "support/reference_browser.h"

#include "cdp/devtools_target.h"
#include "cdp/ws_client.h"

namespace lf::test {

template <class T>
T ReferenceBrowser::run(Task<T> task) {
  // `run()` leaves the context stopped once its work is done; without `restart` a second call
  // would return at once.
  io_.restart();
  auto future = asio::co_spawn(io_, std::move(task), asio::use_future);
  io_.run();
  return future.get();
}

std::unique_ptr<ReferenceBrowser> ReferenceBrowser::start() {
  if (!fs::exists("/usr/bin/chromium")) return nullptr;
  std::unique_ptr<ReferenceBrowser> browser(new ReferenceBrowser);
  const std::string program = running_as_root()
                                  ? (stand_ins_dir() / "root-browser" / "chromium").string()
                                  : std::string("/usr/bin/chromium");
  browser->browser_ = std::make_unique<ChildProcess>(ChildProcess::start(
      program, {"--headless=new", "--disable-gpu", "--no-first-run",
                "--disable-background-networking",
                "--user-data-dir=" + browser->profile_.path.string(), "--remote-debugging-port=0",
                "about:blank"}));
  const fs::path profile = browser->profile_.path;
  browser->session_ = browser->run([profile]() -> Task<std::unique_ptr<CdpSession>> {
    const std::uint16_t port = co_await wait_for_devtools_port(profile);
    const WsAddress address = parse_ws_url(co_await open_blank_target(port));
    co_return std::make_unique<CdpSession>(co_await ws_connect(address.port, address.path));
  }());
  return browser;
}

ReferenceBrowser::~ReferenceBrowser() {
  // The session is closed before the browser is killed.
  session_.reset();
  if (browser_) {
    browser_->kill();
    run(browser_->wait());
  }
}

nlohmann::json ReferenceBrowser::evaluate(const std::string& expression) {
  const nlohmann::json result = run(cdp_evaluate(*session_, expression));
  // `at` throws when the answer holds no value at that pointer.
  return result.at(nlohmann::json::json_pointer("/result/value"));
}

}  // namespace lf::test
