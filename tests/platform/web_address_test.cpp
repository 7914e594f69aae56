/*
 * Tests the web address reader: `has_url_scheme` says whether text starts with a scheme, and
 * `read_web_address` yields nothing, a `WebAddress` or an `AddressFault`. `reading_text` turns
 * each of those three outcomes into one string, so a single table of input and expected text
 * covers both rewriting and refusal in one loop.
 */
#include "platform/web_address.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace lf {
namespace {

TEST(WebAddress, Scheme) {
  EXPECT_TRUE(has_url_scheme("https://example.com/"));
  // Letters, digits, '+', '-' and '.' may follow the first letter of a scheme.
  EXPECT_TRUE(has_url_scheme("a+b-c.d:x"));
  EXPECT_TRUE(has_url_scheme("localhost:8080/x"));  // a scheme, though no web one
  EXPECT_FALSE(has_url_scheme("example.com/x"));
  // A leading digit keeps "127" from counting as a scheme.
  EXPECT_FALSE(has_url_scheme("127.0.0.1:80/x"));
  EXPECT_FALSE(has_url_scheme("//example.com/x"));
  // An empty name before the colon is no scheme.
  EXPECT_FALSE(has_url_scheme(":x"));
  EXPECT_FALSE(has_url_scheme(""));
}

// A fault is printed as its integer value, so a table row names it as, say, "(refused 3)".
std::string reading_text(std::string_view address) {
  const auto reading = read_web_address(address);
  if (!reading) return "(other)";
  if (const auto* web = std::get_if<WebAddress>(&*reading)) return web_address_text(*web);
  return "(refused " + std::to_string(static_cast<int>(std::get<AddressFault>(*reading))) + ")";
}

// Expected forms as Chromium's URL parser writes them (web_address_reference_test.cpp checks
// far more against the browser itself).
TEST(WebAddress, BrowserForm) {
  const std::pair<std::string, std::string> cases[] = {
      {" \x01http://h/a b\tc\nd\re?q=1 2&x=\"<>`{}|\\^'#f g ",
       "http://h/a%20bcde?q=1%202&x=%22%3C%3E`{}|\\^%27"},
      {"http://h/p\"<>`{}|^'\x7F\x01\xC3\xA9?\xC3\xA9\x7F",
       "http://h/p%22%3C%3E%60%7B%7D%7C%5E'%7F%01%C3%A9?%C3%A9%7F"},
      {"http://h\\a\\b?c\\d", "http://h/a/b?c\\d"},
      {"HTTP://h/%zz%20", "http://h/%zz%20"},
      {"http://h", "http://h/"},
      {"http:\\\\h:81\\f\\p.html", "http://h:81/f/p.html"},
      {"https:h:443/a/%2e%2E/b/.%2e/c/./%2E", "https://h/c/"},
      {"http://us er:pa ss@h/", "http://us%20er:pa%20ss@h/"},
      {"http://a@b:c:d@h/", "http://a%40b:c%3Ad@h/"},
      {"http://b\xC3\xBC" "cher.EXAMPLE/", "http://xn--bcher-kva.example/"},
      {"http://a b*c/", "http://a%20b%2Ac/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://[0:0::1]:8080/", "http://[::1]:8080/"},
      {"http://[::1.2.3.4]/", "http://[::102:304]/"},
      {"http://h:80/?", "http://h/?"},
      {"http://h/x#", "http://h/x"},
      {"example.com/a b", "(other)"},  // no scheme: left for the client to refuse
      {"ftp://h/", "(other)"},
      {"http://u@/", "(refused 0)"},
      {"http://a<b/", "(refused 1)"},
      {"http://1.2.3.4.5/", "(refused 1)"},
      {"http://xn--a.\xC3\xBC/", "(refused 1)"},
      {"http://[::1.2]/", "(refused 2)"},
      {"http://h:65536/", "(refused 3)"},
  };
  // Streaming the address onto a failure names the row that failed.
  for (const auto& [address, expected] : cases) EXPECT_EQ(reading_text(address), expected) << address;
}

}  // namespace
}  // namespace lf
