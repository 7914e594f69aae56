// The layers point one way: commands use the DevTools client and the platform layer, the client
// uses the platform layer, and the platform layer uses neither.
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace lf::test {
namespace {

// Every `#include "…"` in the folder under src/ whose target lies outside `allowed` folders.
std::vector<std::string> includes_reaching_up(const std::string& folder,
                                              const std::vector<std::string>& allowed) {
  static const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(source_dir() / "src" / folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
      if (!std::regex_search(line, match, include_line)) continue;
      const std::string target = match[1];
      bool ok = target.find('/') == std::string::npos;  // a neighbour in the same folder
      for (const std::string& prefix : allowed) ok = ok || target.starts_with(prefix + "/");
      if (!ok) found.push_back(entry.path().filename().string() + ": " + target);
    }
  }
  return found;
}

TEST(Layering, TheDevToolsClientAndThePlatformLayerReachNoHigher) {
  EXPECT_EQ(includes_reaching_up("cdp", {"cdp", "platform"}), std::vector<std::string>{});
  EXPECT_EQ(includes_reaching_up("platform", {"platform"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace lf::test
