// Differential check of the address reader against the browser's URL parser: every address of a
// table (the shapes the URL standard's tests cover, and those Chromium reads its own way) and
// thousands of random ones are read by Chromium's `new URL()` and by read_web_address; both must
// give the same address (fragment left out) or both refuse it.
#include "platform/web_address.h"
#include "support/reference_browser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace lf::test {
namespace {

using Addresses = std::vector<std::string>;

// The browser's reading of each address: the address without its fragment, "FAIL" when
// `new URL()` refuses it, "OTHER" when its scheme is neither http nor https.
const char* const READ_EACH = R"JS(
((list) => list.map((s) => {
  let u;
  try { u = new URL(s); } catch (e) { return 'FAIL'; }
  if (u.protocol !== 'http:' && u.protocol !== 'https:') return 'OTHER';
  u.hash = '';
  return u.href;
})))JS";

// The same reading of each address relative to a base, as the browser reads a redirect's target.
const char* const READ_EACH_FROM = R"JS(
((base, list) => list.map((s) => {
  let u;
  try { u = new URL(s, base); } catch (e) { return 'FAIL'; }
  if (u.protocol !== 'http:' && u.protocol !== 'https:') return 'OTHER';
  u.hash = '';
  return u.href;
})))JS";

// Where the reference goes astray, left out of the comparison: a host holding "<", ">", "^" or
// "|" followed by U+0301 (combining acute accent) is not refused by Chromium but turned into a
// garbled name ("a|\u0301b" becomes "xn--a{-nta"); we refuse it as any host holding them.
bool left_out(const std::string& address) {
  for (const char* mark : {"<\xCC\x81", ">\xCC\x81", "^\xCC\x81", "|\xCC\x81"})
    if (address.find(mark) != std::string::npos) return true;
  return false;
}

std::string our_reading(const std::string& address, const std::optional<WebAddress>& base) {
  const auto reading = base ? read_redirect_target(address, *base) : read_web_address(address);
  if (!reading) return "OTHER";
  if (const auto* web = std::get_if<WebAddress>(&*reading)) return web_address_text(*web);
  return "FAIL";
}

class BrowserUrlParser : public WithReferenceBrowser<BrowserUrlParser> {
 protected:
  // Compares the readings of every address, relative to `base` when one is given; reports the
  // first differences.
  static void compare(const Addresses& addresses, const std::string& base = {}) {
    const std::string list = nlohmann::json(addresses).dump();
    const nlohmann::json expected = browser_->evaluate(
        base.empty() ? std::string(READ_EACH) + "(" + list + ")"
                     : std::string(READ_EACH_FROM) + "(" + nlohmann::json(base).dump() + "," + list + ")");
    std::optional<WebAddress> base_address;
    if (!base.empty()) base_address = std::get<WebAddress>(*read_web_address(base));
    ASSERT_EQ(expected.size(), addresses.size());
    std::size_t differences = 0, skipped = 0;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      if (left_out(addresses[i])) {
        ++skipped;
        continue;
      }
      const std::string browser = expected[i].get<std::string>();
      const std::string ours = our_reading(addresses[i], base_address);
      // An address without a scheme is no http(s) address to us; the browser refuses it.
      if (ours == browser || (ours == "OTHER" && browser == "FAIL")) continue;
      if (++differences <= 12)
        ADD_FAILURE() << nlohmann::json(addresses[i]).dump() << " " << base << ": browser " << browser
                      << ", ours " << ours;
    }
    EXPECT_EQ(differences, 0u) << differences << " of " << addresses.size() << " addresses differ";
    if (skipped > 0) std::printf("%zu of %zu addresses left out\n", skipped, addresses.size());
  }
};

// Scheme and slashes: the ways of writing the start of a special address.
const Addresses SCHEMES = {
    "http://h/", "HTTP://H/", "hTtPs://h/", "https:h", "http:h", "http:/h", "http:///h",
    "http:////h", "http:\\\\h", "http:\\h", "http:/\\/\\h/p", "http:\\/h", "http://\\h",
    "http:", "http:/", "http://", "http:///", "http:?x", "http:#x", "http://?x", "http://#x",
    "http:@h", "h:80", "ftp://h/", "ws://h/", "file:///x", "mailto:a@h", "localhost:8080/x",
    "//h/x", "/x", "h/x", "1http://h/", "ht tp://h/", "ht\ttp://h/", "http\n://h/",
    "  http://h/  ", std::string("\0http://h/\x1F", 11), "\x7Fhttp://h/", "\xC2\xA0http://h/",
    "http://h/\xC2\xA0", "http+x://h/", "https\\://h/",
};

// User names and passwords: their percent-encoding, the last "@", the first ":".
const Addresses USERINFO = {
    "http://u:p@h/", "http://u@h/", "http://:p@h/", "http://:@h/", "http://@h/", "http://@@h/",
    "http://a@b@h/", "http://a:b:c@h/", "http://u:p@ss:w@h/", "http://us er:pa ss@h/",
    "http://\xC3\xA9:\xC3\xBC@h/", "http://%41:%42@h/", "http://u@/", "http://:@/", "http://u@:80/",
    "http://u:p@h:81/", "http://a\"b'c;d<e=f>g[h]i^j`k{l|m}n:\"';<=>[]^`{|}@h/",
    "http://!$&()*+,-.~_:!$&()*+,-.~_@h/", "http://%:%zz@h/", "http://u\x01:p\x7F@h/",
    "http://u\t:p\n@h/", "http://user@h@/", "http://u:p@[::1]/", "http://u:p@h?x@y",
    "http://u:p@h#x@y", "http://u/x@h/", "http://u\\x@h/", "http://u:p\xF0\x9F\x98\x80@h/",
};

// Hosts: percent-decoding, case, international names, forbidden characters, IPv4 and IPv6.
const Addresses HOSTS = {
    "http://EXAMPLE.com/", "http://a%41/", "http://a%2541/", "http://a b/", "http://a%20b/",
    "http://a*b/", "http://a%2Ab/", "http://a!b$c&d'e(f)g+h,i;j=k_l~m/", "http://a\"b/",
    "http://a`b{c}d/", "http://a<b/", "http://a>b/", "http://a^b/", "http://a|b/", "http://a[b/",
    "http://a]b/", "http://a%b/", "http://a%00b/", "http://a%09b/", "http://a%7Fb/", "http://a\x7F" "b/",
    "http://a\x01" "b/", "http://a%3Ab/", "http://a%2Fb/", "http://a%3Fb/", "http://a%40b/",
    "http://a%23b/", "http://a%5Cb/", "http://a%5Bb/", "http://%2e/", "http://%2e%2e/",
    "http://./", "http://../", "http://a..b/", "http://.a/", "http://a./", "http://a.b.c.d.e.f/",
    "http://b\xC3\xBC" "cher.localhost:8080/", "http://\xC3\x9C.com/", "http://\xC3\x9F.de/",
    "http://fa\xC3\x9F.de/", "http://\xCF\x82.gr/", "http://\xEF\xBD\x85\xEF\xBD\x98.com/",
    "http://ex%E3%80%82ample/", "http://ex\xE3\x80\x82" "ample/", "http://ex\xEF\xBC\x8E" "ample/",
    "http://%ff/", "http://a%C3/", "http://%C3%BC/", "http://\xF0\x9F\x98\x80.com/",
    "http://xn--bcher-kva.com/", "http://xn--BCHER-KVA.com/", "http://xn--a.com/",
    "http://XN--ZCA.de/", "http://a.xn--/", "http://xn--/", "http://xn--a.\xC3\xBC/",
    "http://xn--zca.\xC3\xBC/", "http://xn--\xC3\xBC/", "http://-a-/", "http://ab--c/",
    "http://-\xC3\xBC-/", "http://ab--\xC3\xBC/", "http://a\xE2\x80\x8D" "b/",
    "http://\xC3\xBC\xE2\x80\x8C/", "http://\xD9\xA1.\xD9\xA2/", "http://\xD8\xA7" "1/",
    "http://1\xD8\xA7/", "http://a.\xD7\x90/", "http://\xC3\xBC%2541/", "http://\xC3\xBC%41/",
    "http://\xC3\xBC.1/", "http://\xC3\xBC.0x1/", "http://\xC3\xBC\xEF\xBC\x9C/",
    "http://\xC3\xBC%7c/", "http://\xC3\xBC\xC2\xAD/", "http://\xC2\xAD/", "http://\xC3\xBC\xEF\xBF\xBD/",
    "http://\xE2\x92\x88/", "http://\xC3\xBC_/", "http://\xC3\xBC\xE2\x80\xA4/", "http://\xC3\xBC%00/",
    "http://a\xCD\x8F/", "http://\xE1\x84\x80\xE1\x85\xA1/", "http://a\xE3\x80\x80" "b/",
    "http://a\xE3\x80\x80" "b.\xC3\xBC/", "http://a*b.\xC3\xBC/", "http://a%20b.\xC3\xBC/",
    "http://a..\xC3\xBC/", "http://.\xC3\xBC/", "http://\xC3\xBC./", "http://\xE4\xB8\xAD\xE6\x96\x87.com/",
    "http://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84/",
    "http://\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80/",
    "http://a\xCC\x81/", "http://\xCC\x81" "a/", "http://\xEF\xBC\x85\xEF\xBC\x94\xEF\xBC\x91/",
    "http://a%EF%BC%85b/", "http://%EF%BC%A1/", "http://\xE2\x84\xAA/",
    "http://0x7f.1/", "http://2130706433/", "http://0177.0.0.1/", "http://127.1/",
    "http://1.2.3.4.5/", "http://1.2.3.09/", "http://09/", "http://foo.09/", "http://1.2.3.4./",
    "http://1.2.3.4../", "http://0x/", "http://0x.0x.0x.0x/", "http://4294967295/",
    "http://4294967296/", "http://0xffffffff/", "http://0x100000000/", "http://1.0xffffff/",
    "http://1.0x1000000/", "http://1.2.0xffff/", "http://1.2.0x10000/", "http://256.0.0.1/",
    "http://1.256/", "http://00000000000000000001/", "http://0x00000000000000000001/",
    "http://1.2.3.0x/", "http://foo.0x1g/", "http://foo.1/", "http://1.foo/", "http://01.02.03.04/",
    "http://08.1/", "http://0x7F.0.0.1/", "http://99999999999999999999/", "http://1.2.3.4%2e/",
    "http://%31%32%37.1/", "http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.\xEF\xBC\x90.\xEF\xBC\x90.\xEF\xBC\x91/",
    "http://0X7F.1/", "http://0x7f.1.2.3.4/", "http://.1/", "http://1./", "http://1../", "http://0/",
    "http://[::]/", "http://[::1:2::]/", "http://[1:2:3:4:5:6:7:8]/", "http://[1:2:3:4:5:6:7:8:9]/",
    "http://[1:2:3:4:5:6:1.2.3.4]/", "http://[::1.2.3.4]/", "http://[::1.2.3]/",
    "http://[::01.2.3.4]/", "http://[0:0:0:0:0:0:0:0]/", "http://[1:0:0:1:0:0:0:1]/",
    "http://[1:0:0:0:1:0:0:1]/", "http://[1:0:1:0:1:0:1:0]/", "http://[ABCD::EF]/",
    "http://[00001::]/", "http://[::ffff:0:0]/", "http://[::ffff:1.2.3.4]/", "http://[fe80::1%25eth0]/",
    "http://[::1]:8080/", "http://[::1/", "http://::1]/", "http://[::1]x/", "http://[::0x1.2.3.4]/",
    "http://[::1.2.3.4.]/", "http://[::1.2.0x3]/", "http://[::1.2]/", "http://[::1.2.3.010]/",
    "http://[::1.2.3.09]/", "http://[::256.2.3.4]/", "http://[1.2.3.4]/", "http://[::1:1.2.3.4]/",
    "http://[1:2:3:4:5:6:7:1.2.3.4]/", "http://[::ffff:1.2.3.4.5]/", "http://[0001:0002::]/",
    "http://[::1%]/", "http://[ ::1]/", "http://[:1]/", "http://[1:]/", "http://[1::2::3]/",
    "http://[1:2:3:4:5:6:7::]/", "http://[::1:2:3:4:5:6:7]/", "http://[1:2:3:4::5:6:7:8]/",
    "http://[::1.2.3.4x]/", "http://[::1.2.3.]/", "http://[::.1.2.3]/", "http://[::1..2.3]/",
    "http://[::00.0.0.0]/", "http://[::1.2.3.4:5]/", "http://[::12345]/", "http://[]/",
    "http://[%3A%3A1]/", "http://[::%31]/", "http://[1:2:3:4:5:6:1.2.3.4:1]/",
    "http://[1:2:3:4:5:1.2.3.4]/", "http://[::1.2.3.255]/", "http://[::1.2.3.256]/",
    "http://[::4294967295]/", "http://[::1.16909060]/", "http://[::1.2.3.4%2e]/", "http://[::1.2.3.04]/",
    "http://[::0x.0.0.0]/", "http://[1:0::]/", "http://[0:1:0:1:0:1:0:1]/", "http://[1::1]/",
    "http://[::ffff:ffff]/", "http://[a:b]/", "http://[::1]]/", "http://[[::1]/", "http://a[::1]/",
    "http://[::1]a/", "http://[\xC3\xBC::1]/", "http://[\xEF\xBC\x91::]/",
    "http://\xEF\xBC\xBB::1\xEF\xBC\xBD/", "http://a%5Bb/", "http://[::1]%3A80/",
};

// Ports: digits only, up to 65535, the scheme's default left out.
const Addresses PORTS = {
    "http://h:80/", "http://h:0080/", "http://h:81/", "http://h:/", "http://h:0/", "http://h:65535/",
    "http://h:65536/", "http://h:8080x/", "http://h:-1/", "http://h:+1/", "http://h: 1/",
    "http://h:1 /", "http://h:1:2/", "http://h:00000000000000000000080/", "http://h:4294967377/",
    "https://h:443/", "https://h:80/", "http://h:443/", "http://h:\xEF\xBC\x98\xEF\xBC\x90/",
    "http://:80/", "http://h:80?x", "http://h:80#x", "http://h:80\\x", "http://h:%38%30/",
    "http://h:0x50/", "http://h:1e2/",
};

// Paths: dot segments in all their spellings, backslashes, percent-encoding.
const Addresses PATHS = {
    "http://h", "http://h/", "http://h/a/./b", "http://h/a/../b", "http://h/a/..", "http://h/a/.",
    "http://h/..", "http://h/../../..", "http://h/a/%2e", "http://h/a/%2E./b", "http://h/a/.%2e",
    "http://h/a/%2e%2e/", "http://h/a/%2E%2E", "http://h/a/..%2f", "http://h/a/...",
    "http://h//a//../b", "http://h/a/b/..?x", "http://h/a/b/.?x", "http://h/a/b/..#x", "http://h/%2e",
    "http://h/.//", "http://h/a\\b", "http://h\\a\\b?c\\d", "http://h/a\\..\\b", "http://h/a/.\\b",
    "http://h/a/%2e\\b", "http://h/ a", "http://h/%zz", "http://h/%", "http://h/%2", "http://h/%41%7e",
    "http://h/%C3%A9", "http://h/\xC3\xA9\xCC\x81", "http://h/\xF4\x8F\xBF\xBF", "http://h/\xC2\xA0",
    "http://h/a|b^c", "http://h/a{b}c", "http://h/a`b", "http://h/a\"b<c>d", "http://h/'[]%;=:@!$&()*+,~_-",
    "http://h/p\"<>`{}|^'\x7F\x01\xC3\xA9", std::string("http://h/a\0b", 11), "http://h/a\x1F" "b",
    "http://h/a\tb\nc\rd", "http://h/a b/c d/", "http://h/./.", "http://h/a/./../b",
    "http://h/a/b/c/../../d", "http://h/.a", "http://h/a.", "http://h/..a", "http://h/a..",
    "http://h/.%2", "http://h/%2e%2", "http://h/%2e%2e%2e", "http://h/;.", "http://h/%2F..",
    "http://h/a/%2F../b",
};

// Queries and fragments: Chromium's encoding of the query, the fragment never kept.
const Addresses QUERIES = {
    "http://h?x", "http://h#x", "http://h/?", "http://h/#", "http://h/?#", "http://h/??",
    "http://h/?a=b&c=d", "http://h/?a b\"#<>'`{}|^\\", "http://h/?%", "http://h/?%zz",
    "http://h/?\xC3\xA9\x7F", "http://h/?\xC2\xA0", "http://h/?[]", "http://h/?a\x01" "b",
    std::string("http://h/?a\0b", 12), "http://h/?a\tb", "http://h/?..", "http://h/?/../x",
    "http://h/?q=1 2&x=\"<>`{}|\\^'", "http://h/a?b?c#d#e", "http://h/#a b", "http://h/#\xC3\xA9",
    "http://h/?\xF0\x9F\x98\x80", "http://h/?'\"", "http://h/?%27",
};

TEST_F(BrowserUrlParser, TableOfAddresses) {
  for (const Addresses* table : {&SCHEMES, &USERINFO, &HOSTS, &PORTS, &PATHS, &QUERIES})
    compare(*table);
}

// Pieces of addresses, from characters every part treats in its own way.
const std::vector<std::string> PIECES = {
    "a", "b", "Z", "0", "1", "9", "x", "0x", "0X", "ff", ".", "..", "/", "\\", "?", "#", "@",
    ":", ";", "=", "&", "+", ",", "!", "$", "'", "\"", "(", ")", "*", "-", "_", "~", "`", "{",
    "}", "|", "^", "<", ">", "[", "]", "%", "%2e", "%2E", "%41", "%25", "%zz", "%20", "%C3%BC",
    "%ff", " ", "\t", "\n", "\x01", "\x7F", "255", "256", "127", "08", "010", "xn--",
    "xn--zca", "-", "\xC3\xA9", "\xC3\xBC", "\xC3\x9F", "\xCF\x82", "\xE4\xB8\xAD",
    "\xEF\xBC\x8E", "\xE3\x80\x82", "\xEF\xBD\x81", "\xEF\xBC\x91", "\xE2\x80\x8C",
    "\xE2\x80\x8D", "\xC2\xAD", "\xD7\x90", "\xD8\xA7", "\xD9\xA1", "\xF0\x9F\x98\x80",
    "\xE3\x80\x80", "\xC2\xA0", "\xCC\x81", "\xEF\xBF\xBD", "\xE2\x84\xAA", "\xEF\xBC\x9C"};

// Pieces of addresses drawn at random (with a fixed seed): schemes and slashes, user names,
// hosts, ports, paths, queries and fragments, each from characters every part treats in its
// own way.
TEST_F(BrowserUrlParser, RandomAddresses) {
  const std::vector<std::string> starts = {"http://", "https://", "HTTP://", "http:", "http:/",
                                           "http:\\\\", "http:///", "https:\\", " http://",
                                           "http:/\\", "\thttp://"};
  // Names a host may hold, so that most hosts get as far as the name rules.
  const std::vector<std::string> name_pieces = {
      "a", "Z", "0", "1", "9", "0x", "ff", ".", "..", "-", "_", "~", "!", "$", "'", "*", " ",
      "%2e", "%41", "%20", "%2A", "%C3%BC", "127", "256", "08", "xn--", "xn--zca", "\xC3\xA9",
      "\xC3\x9F", "\xCF\x82", "\xE4\xB8\xAD", "\xEF\xBC\x8E", "\xE3\x80\x82",
      "\xEF\xBD\x81", "\xEF\xBC\x91", "\xE2\x80\x8C", "\xE2\x80\x8D", "\xC2\xAD",
      "\xD7\x90", "\xD8\xA7", "\xD9\xA1", "\xF0\x9F\x98\x80", "\xE3\x80\x80",
      "\xCC\x81", "\xE2\x84\xAA"};
  std::mt19937 random(2024);
  auto draw = [&](const std::vector<std::string>& from, int most) {
    std::string out;
    const int count = static_cast<int>(random() % (most + 1));
    for (int k = 0; k < count; ++k) out += from[random() % from.size()];
    return out;
  };
  Addresses addresses;
  for (int n = 0; n < 20000; ++n) {
    std::string address = starts[random() % starts.size()];
    if (random() % 4 == 0) address += draw(PIECES, 3) + "@";
    switch (random() % 5) {
      case 0: address += "[" + draw(PIECES, 4) + "]"; break;
      case 1: address += std::to_string(random() % 300) + "." + draw(PIECES, 2); break;
      case 2: address += draw(PIECES, 4); break;
      default: address += draw(name_pieces, 5);
    }
    if (random() % 3 == 0)
      address += ":" + (random() % 2 ? std::to_string(random() % 70000) : draw(PIECES, 1));
    if (random() % 4 != 0) address += "/" + draw(PIECES, 6);
    if (random() % 3 == 0) address += "?" + draw(PIECES, 4);
    if (random() % 5 == 0) address += "#" + draw(PIECES, 2);
    addresses.push_back(std::move(address));
  }
  compare(addresses);
}

// Redirect targets: every form a Location takes, relative to addresses of both schemes, and
// references drawn at random.
const Addresses REFERENCES = {
    "", "#f", "?", "?#", "#?", "?q=1 2#f", "?\xC3\xA9", ".", "..", "./", "../", "../..", "a",
    "a/b/../c", "a/%2e%2e/b", "./a?b#c", "%2e%2e", "%2E/x", "..%2f", ".../", "a b?c d", "@x", ":x",
    "x@y", "/", "/a", "\\a", "/a\\b", "/..", "/./a/../../b", "/%2e%2e/%2E/z", "/a b",
    "/p|q^r{s}`t", "/\xC3\xA9?\xC3\xA9", " \t/a\nb ", "\x01/a", "//h2", "//h2/x", "\\\\h2\\x",
    "/\\h2/x", "\\/h2/x", "///h2/x", "//@h2", "//u:p@h2:81/x", "//h2:0x/", "//[::1]/", "//a<b/",
    "//\xC3\xA9/", "//", "\\\\", "http:", "http:x", "http:/x", "http:\\x", "http://x", "http:\\\\x",
    "http:/\\x", "http:?x", "http:#x", "HTTP:x", "Http:/x", "https:", "https:x", "https:/x",
    "https://x", "https:\\\\x:443/", "http://u:p@x:80/a/../b", "ftp://x/", "mailto:a@b",
    "javascript:alert(1)", "data:,x", "localhost:80", "a:b", "1a:b", "+a:b", "h:80/x", "ws://x/",
    // Blanks before a fragment are inside the address, not at its end.
    "//h2/x #f", "//h2:81 #f", "//h2 #f", "\\\\h2\\x #f", "http://x/y #f", "http:/x #f", "/x #f",
    "x #f", "?q #f", "//h2/x\t #f",
};

TEST_F(BrowserUrlParser, RedirectTargets) {
  std::mt19937 random(2025);
  const std::vector<std::string> starts = {"", "/", "\\", "//", "\\\\", "/\\", ".", "..", "./",
                                           "../", "?", "#", "http:", "https:", "HTTP:", "http:/"};
  Addresses references = REFERENCES;
  for (int n = 0; n < 5000; ++n) {
    std::string reference = starts[random() % starts.size()];
    const int count = static_cast<int>(random() % 7);
    for (int k = 0; k < count; ++k) reference += PIECES[random() % PIECES.size()];
    references.push_back(std::move(reference));
  }
  for (const char* base : {"http://h/dir/start.html?s", "https://u:p@h:8443/a/b/", "http://h/"})
    compare(references, base);
}

}  // namespace
}  // namespace lf::test
