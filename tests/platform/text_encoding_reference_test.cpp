// Differential check of the decoders against the browser: every single byte of every encoding,
// every two-byte sequence of each multi-byte encoding, and longer sequences (gb18030's four-byte
// form, EUC-JP's three-byte form, ISO-2022-JP's escapes, random mixes) decoded one sequence at a
// time by Chromium's TextDecoder and by decode_bytes must give the same code points.
#include "platform/encoding_labels.h"
#include "platform/text_encoding.h"
#include "support/reference_browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace lf::test {
namespace {

using Sequences = std::vector<std::string>;

std::string hex_bytes(const std::string& bytes) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(DIGITS[b >> 4]);
    out.push_back(DIGITS[b & 15]);
  }
  return out;
}

// The code points of UTF-8 text in lower-case hexadecimal, separated by spaces; the form the
// page gives back for the browser's decoding.
std::string code_points_of(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(cp));
    if (!out.empty()) out.push_back(' ');
    out += buffer;
  }
  return out;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Decodes each sequence on its own with the page's TextDecoder (byte-order marks kept) and
// gives the code points of each, as `code_points_of` writes them. Every sequence gets a decoder
// of its own: Chromium's CJK decoders can carry state from one decode() call into the next.
const char* const DECODE_EACH = R"JS(
((label, list) => {
  return list.split(',').map((hex) => {
    const bytes = new Uint8Array(hex.length / 2);
    for (let i = 0; i < bytes.length; ++i) bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
    return [...new TextDecoder(label, {ignoreBOM: true}).decode(bytes)].map((c) => c.codePointAt(0).toString(16)).join(' ');
  }).join(',');
}))JS";

// What the reference cannot decode, left out of the comparison; text_encoding_test.cpp checks
// these cases against the standard's algorithm instead.
// - Big5: Chromium gives a lone surrogate for the four pairs that stand for a letter with a
//   combining mark (U+00CA U+0304 and its kin), and a page holding one crashed it.
// - EUC-JP: after 0x8F, a JIS X 0212 lead byte and a byte that is no trail byte, Chromium keeps
//   reading the next two-byte character from JIS X 0212; the standard clears that flag.
// - ISO-2022-JP: after "ESC $" or "ESC (" that is none of the four escape sequences, Chromium
//   reads the bytes put back in the ASCII state (the standard: the state of the last escape)
//   and drops a put-back byte that is an error there.
const char* const BIG5_PAIRS_THE_REFERENCE_CANNOT_DECODE[] = {"\x88\x62", "\x88\x64", "\x88\xA3",
                                                              "\x88\xA5"};

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

bool left_out(const std::string& encoding, const std::string& bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (encoding == "Big5")
    return std::any_of(std::begin(BIG5_PAIRS_THE_REFERENCE_CANNOT_DECODE),
                       std::end(BIG5_PAIRS_THE_REFERENCE_CANNOT_DECODE),
                       [&](const char* pair) { return bytes.find(pair) != std::string::npos; });
  if (encoding == "EUC-JP") {
    // Only a two-byte character after the failed one can show it.
    for (std::size_t i = 0; i + 4 < bytes.size(); ++i)
      if (at(i) == 0x8F && in_range(at(i + 1), 0xA1, 0xFE) && !in_range(at(i + 2), 0xA1, 0xFE))
        return true;
  }
  if (encoding == "ISO-2022-JP") {
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
      if (at(i) != 0x1B || (at(i + 1) != '$' && at(i + 1) != '(')) continue;
      if (i + 2 == bytes.size()) return true;
      const std::string escape = bytes.substr(i + 1, 2);
      if (escape != "$@" && escape != "$B" && escape != "(B" && escape != "(J" && escape != "(I")
        return true;
    }
  }
  return false;
}

// One headless Chromium page for the whole suite.
class BrowserDecoding : public WithReferenceBrowser<BrowserDecoding> {
 protected:
  // The browser's decoding of each sequence, in the form of `code_points_of`.
  static std::vector<std::string> reference(const std::string& label, const Sequences& sequences) {
    std::vector<std::string> out;
    constexpr std::size_t CHUNK = 32768;
    for (std::size_t start = 0; start < sequences.size(); start += CHUNK) {
      std::string list;
      for (std::size_t i = start; i < std::min(sequences.size(), start + CHUNK); ++i) {
        if (i > start) list.push_back(',');
        list += hex_bytes(sequences[i]);
      }
      const std::string expression = std::string(DECODE_EACH) + "(" +
                                     nlohmann::json(label).dump() + ",\"" + list + "\")";
      const nlohmann::json value = browser_->evaluate(expression);
      for (std::string& points : split(value.get<std::string>(), ',')) out.push_back(std::move(points));
    }
    return out;
  }

  // Compares the decoding of every sequence; reports the first differences.
  static void compare(const std::string& encoding, const Sequences& sequences) {
    const std::vector<std::string> expected = reference(encoding, sequences);
    ASSERT_EQ(expected.size(), sequences.size()) << encoding;
    std::size_t differences = 0, skipped = 0;
    for (std::size_t i = 0; i < sequences.size(); ++i) {
      if (left_out(encoding, sequences[i])) {
        ++skipped;
        continue;
      }
      const std::string actual = code_points_of(decode_bytes(sequences[i], encoding));
      if (actual == expected[i]) continue;
      if (++differences <= 8)
        ADD_FAILURE() << encoding << " bytes " << hex_bytes(sequences[i]) << ": browser ["
                      << expected[i] << "], ours [" << actual << "]";
    }
    EXPECT_EQ(differences, 0u) << encoding << ": " << differences << " of " << sequences.size()
                               << " sequences differ";
    if (skipped > 0)
      std::printf("%s: %zu of %zu sequences left out\n", encoding.c_str(), skipped, sequences.size());
  }
};

// Every label names the encoding the browser gives it; the browser refuses to decode with the
// labels of the replacement encoding.
TEST_F(BrowserDecoding, EveryLabelNamesTheBrowsersEncoding) {
  nlohmann::json labels = nlohmann::json::array();
  for (std::string_view label : encoding_labels()) labels.push_back(label);
  const std::string expression =
      "(" + labels.dump() +
      ").map((l) => { try { return new TextDecoder(l).encoding; } catch (e) { return 'replacement'; } })";
  const nlohmann::json names = browser_->evaluate(expression);
  ASSERT_EQ(names.size(), labels.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string ours(encoding_for_label(labels[i].get<std::string>()).value_or("(none)"));
    for (char& c : ours) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(ours, names[i].get<std::string>()) << labels[i];
  }
}

Sequences with_every_pair(const std::string& prefix) {
  Sequences out;
  out.reserve(65536);
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      out.push_back(prefix + static_cast<char>(a) + static_cast<char>(b));
  return out;
}

Sequences every_single_byte() {
  Sequences out;
  for (int b = 0; b < 256; ++b) out.emplace_back(1, static_cast<char>(b));
  return out;
}

const char* const MULTI_BYTE[] = {"gb18030", "GBK",      "Big5",     "EUC-JP", "ISO-2022-JP",
                                  "Shift_JIS", "EUC-KR", "UTF-16BE", "UTF-16LE", "UTF-8"};

TEST_F(BrowserDecoding, EverySingleByteOfEveryEncoding) {
  const char* const encodings[] = {
      "IBM866",       "ISO-8859-2",   "ISO-8859-3",   "ISO-8859-4",   "ISO-8859-5",
      "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",   "ISO-8859-8-I", "ISO-8859-10",
      "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",  "ISO-8859-16",  "KOI8-R",
      "KOI8-U",       "macintosh",    "windows-874",  "windows-1250", "windows-1251",
      "windows-1252", "windows-1253", "windows-1254", "windows-1255", "windows-1256",
      "windows-1257", "windows-1258", "x-mac-cyrillic", "x-user-defined"};
  for (const char* encoding : encodings) compare(encoding, every_single_byte());
  for (const char* encoding : MULTI_BYTE) compare(encoding, every_single_byte());
}

TEST_F(BrowserDecoding, EveryTwoByteSequenceOfEachMultiByteEncoding) {
  const Sequences pairs = with_every_pair("");
  for (const char* encoding : MULTI_BYTE) compare(encoding, pairs);
}

TEST_F(BrowserDecoding, ThreeAndFourByteForms) {
  // EUC-JP's JIS X 0212 form, and every pair after each ISO-2022-JP escape (or a bare ESC).
  compare("EUC-JP", with_every_pair("\x8F"));
  compare("ISO-2022-JP", with_every_pair("\x1B"));
  compare("ISO-2022-JP", with_every_pair("\x1B$B"));
  compare("ISO-2022-JP", with_every_pair("\x1B(I"));
  compare("ISO-2022-JP", with_every_pair("\x1B(J"));

  // gb18030: every four-byte pointer up to the end of the BMP ranges and past it, a spread of
  // the supplementary planes and their edges, and every pair after a valid two-byte start.
  Sequences four;
  auto add_pointer = [&](std::uint32_t p) {
    four.push_back({static_cast<char>(0x81 + p / 12600), static_cast<char>(0x30 + p / 1260 % 10),
                    static_cast<char>(0x81 + p / 10 % 126), static_cast<char>(0x30 + p % 10)});
  };
  for (std::uint32_t p = 0; p < 39600; ++p) add_pointer(p);
  for (std::uint32_t p = 188900; p <= 1237575 + 100; p += p < 189100 || p > 1237475 ? 1 : 997)
    add_pointer(p);
  add_pointer(1237575);
  for (std::uint32_t p = 1237576; p < 1244160; p += 37) add_pointer(p);  // up to lead 0xFE
  compare("gb18030", four);
  compare("gb18030", with_every_pair("\x81\x30"));
  compare("gb18030", with_every_pair("\x90\x30"));
  compare("UTF-8", with_every_pair("\xF0"));
}

// Random mixes of lead, trail and ASCII bytes (with a fixed seed), where the bytes an error puts
// back in front of the stream start the next character.
TEST_F(BrowserDecoding, RandomSequences) {
  const unsigned char interesting[] = {0x00, 0x0E, 0x0F, 0x1B, 0x24, 0x28, 0x30, 0x35, 0x39, 0x40,
                                       0x41, 0x42, 0x49, 0x4A, 0x5C, 0x62, 0x7E, 0x7F, 0x80, 0x81,
                                       0x84, 0x85, 0x8E, 0x8F, 0xA0, 0xA1, 0xA4, 0xC8, 0xD8, 0xDB,
                                       0xDC, 0xDF, 0xE0, 0xE3, 0xF0, 0xFC, 0xFD, 0xFE, 0xFF};
  std::mt19937 random(14);
  for (const char* encoding : MULTI_BYTE) {
    Sequences sequences;
    for (int n = 0; n < 20000; ++n) {
      std::string bytes;
      const int length = 1 + static_cast<int>(random() % 10);
      for (int k = 0; k < length; ++k)
        bytes.push_back(static_cast<char>(random() % 2 ? interesting[random() % std::size(interesting)]
                                                       : random() % 256));
      sequences.push_back(std::move(bytes));
    }
    compare(encoding, sequences);
  }
}

}  // namespace
}  // namespace lf::test
