#include "platform/web_address.h"

#include <gtest/gtest.h>

#include <string>

namespace lf {
namespace {

TEST(WebAddress, Scheme) {
  EXPECT_TRUE(has_url_scheme("https://example.com/"));
  EXPECT_TRUE(has_url_scheme("a+b-c.d:x"));
  EXPECT_TRUE(has_url_scheme("localhost:8080/x"));  // a scheme, though no web one
  EXPECT_FALSE(has_url_scheme("example.com/x"));
  EXPECT_FALSE(has_url_scheme("127.0.0.1:80/x"));
  EXPECT_FALSE(has_url_scheme("//example.com/x"));
  EXPECT_FALSE(has_url_scheme(":x"));
  EXPECT_FALSE(has_url_scheme(""));
}

// Expected forms as Chromium's URL parser writes them.
TEST(WebAddress, BrowserForm) {
  const std::pair<std::string, std::string> cases[] = {
      {" \x01http://h/a b\tc\nd\re?q=1 2&x=\"<>`{}|\\^'#f g ",
       "http://h/a%20bcde?q=1%202&x=%22%3C%3E`{}|\\^%27"},
      {"http://h/p\"<>`{}|^'\x7F\x01\xC3\xA9?\xC3\xA9\x7F",
       "http://h/p%22%3C%3E%60%7B%7D%7C%5E'%7F%01%C3%A9?%C3%A9%7F"},
      {"http://h\\a\\b?c\\d", "http://h/a/b?c\\d"},
      {"HTTP://h/%zz%20", "HTTP://h/%zz%20"},
      {"http://h", "http://h"},
      {"example.com/a b", "example.com/a b"},  // no scheme: left for the client to refuse
  };
  for (const auto& [address, expected] : cases) EXPECT_EQ(browser_form_of_address(address), expected);
}

}  // namespace
}  // namespace lf
