// One headless Chromium page driven over the DevTools protocol: the reference the differential
// tests compare against (the browser's TextDecoder, its URL parser).
#pragma once

#include "cdp/cdp_channel.h"
#include "platform/process.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace lf::test {

class ReferenceBrowser {
 public:
  // Starts Chromium on about:blank; none when Chromium is not installed.
  static std::unique_ptr<ReferenceBrowser> start();
  ~ReferenceBrowser();

  // The value of a script expression evaluated in the page ("/result/value" of the answer).
  nlohmann::json evaluate(const std::string& expression);

 private:
  ReferenceBrowser() = default;
  template <class T>
  T run(Task<T> task);

  asio::io_context io_;
  ScratchDir profile_;
  std::unique_ptr<ChildProcess> browser_;
  std::unique_ptr<CdpSession> session_;
};

// A test suite whose tests share one reference browser; they are skipped without Chromium.
template <class Suite>
class WithReferenceBrowser : public testing::Test {
 protected:
  static void SetUpTestSuite() { browser_ = ReferenceBrowser::start(); }
  static void TearDownTestSuite() { browser_.reset(); }
  void SetUp() override {
    if (!browser_) GTEST_SKIP() << "Chromium is not installed";
  }

  static inline std::unique_ptr<ReferenceBrowser> browser_;
};

}  // namespace lf::test
