// The shell's small rules: which links go to the desktop, which event names are delivered, the
// service base handed to the page.
#include "lib/bridge.h"
#include "lib/links.h"
#include "lib/service_base.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace lf {
namespace {

TEST(Links, OnlyWebMailAndPhoneAddressesAreOpened) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/", true}, {"http://example.com/a?b#c", true},
      {"mailto:a@example.com", true}, {"tel:+123", true},
      {"file:///etc/passwd", false},  {"javascript:alert(1)", false},
      {"lumaframe://app/x", false},   {"HTTPS://EXAMPLE.COM", false},
      {"", false},                    {" https://example.com", false},
      {"-https://x", false},          {"ftp://example.com", false},
  };
  for (const auto& [url, openable] : cases) EXPECT_EQ(is_openable_link(url), openable) << url;
}

TEST(Events, NamesAreLettersDigitsAndFourMarks) {
  for (const char* ok : {"progress", "a-b/c:d_e", "X9"}) EXPECT_TRUE(is_valid_event_name(ok));
  for (const char* bad : {"", "pro gress", "a.b", "a\"b", "é", "a);alert(1"})
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
}

TEST(ServiceBase, DefaultOrTheEnvironmentWithoutATrailingSlash) {
  {
    test::ScopedEnv env("LUMAFRAME_SERVICE_URL", "");
    unsetenv("LUMAFRAME_SERVICE_URL");
    EXPECT_EQ(service_base_url(), "https://api.lumaframe.app");
  }
  {
    test::ScopedEnv env("LUMAFRAME_SERVICE_URL", "");
    EXPECT_EQ(service_base_url(), "https://api.lumaframe.app");
  }
  {
    test::ScopedEnv env("LUMAFRAME_SERVICE_URL", "http://127.0.0.1:8787/api//");
    EXPECT_EQ(service_base_url(), "http://127.0.0.1:8787/api");
  }
}

TEST(PageScript, CarriesTheServiceBaseAsAJsonString) {
  const std::string script = bridge_page_script("http://127.0.0.1:1/\"x\"</script>");
  EXPECT_EQ(script.find("__LUMAFRAME_SERVICE_BASE__"), std::string::npos);
  EXPECT_NE(script.find(R"(serviceBase: "http://127.0.0.1:1/\"x\"</script>")"),
            std::string::npos);
}

}  // namespace
}  // namespace lf
