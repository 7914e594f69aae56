/*
 * Tests png_size, which reads a PNG's width and height from its first 24 bytes, and png_layout,
 * which walks the chunks to tell whether a file is whole and whether it can hold transparency. The
 * helpers build the bytes by hand: png_header writes only the signature, the IHDR length and type
 * and the two sizes, while chunk and png_of build full chunk sequences. Each case writes one file
 * named image.png in a scratch folder, overwriting the last case's file, and reads it back.
 */
#include "commands/capture/png_size.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace lf {
namespace {

// Eight signature bytes, the IHDR length field (13) and type, then width and height, 24 bytes in
// all; the rest of IHDR is left out, and the "exact 24 bytes" case shows png_size needs no more.
std::string png_header(std::uint32_t width, std::uint32_t height) {
  std::string bytes("\x89PNG\r\n\x1a\n", 8);
  bytes += std::string("\0\0\0\x0dIHDR", 8);
  // Each value goes most significant byte first, as PNG stores it: 1280 becomes 00 00 05 00.
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xff);
  return bytes;
}

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(PngSize, ReadsTheHeaderFields) {
  test::ScratchDir dir;
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> expected;
  };
  const std::string exact = png_header(1280, 4000);
  std::string wrong_signature = exact;
  // Only the 'P' is changed, so the signature check alone has to reject this file.
  wrong_signature[1] = 'Q';
  const std::vector<Case> cases = {
      {"exact 24 bytes", exact, std::pair{1280u, 4000u}},
      {"large numbers", png_header(0x01020304, 0xA0B0C0D0) + "rest",
       std::pair{0x01020304u, 0xA0B0C0D0u}},
      {"23 bytes", exact.substr(0, 23), std::nullopt},
      {"wrong signature", wrong_signature, std::nullopt},
      {"zero width", png_header(0, 5), std::nullopt},
      {"zero height", png_header(5, 0), std::nullopt},
      {"jpeg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\0\0\0\0\0\0", 26),
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto path = dir.path / "image.png";
    write(path, c.bytes);
    auto size = png_size(path);
    // Presence is compared first so that expected is dereferenced below only when both sides hold
    // a value.
    ASSERT_EQ(size.has_value(), c.expected.has_value()) << c.name;
    if (size) {
      EXPECT_EQ(size->width, c.expected->first) << c.name;
      EXPECT_EQ(size->height, c.expected->second) << c.name;
    }
  }
}

TEST(PngSize, MissingFileOrFolderGivesNone) {
  test::ScratchDir dir;
  EXPECT_FALSE(png_size(dir.path / "missing.png"));
  // The folder exists but is no PNG file, so it must give none like a missing path.
  EXPECT_FALSE(png_size(dir.path));
}

// A chunk with its length, type and data; the CRC is not checked, so four zero bytes do.
std::string chunk(const std::string& type, const std::string& data) {
  std::string bytes;
  // The length field is big-endian too: the 40 bytes of IDAT data give 00 00 00 28.
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes += static_cast<char>((data.size() >> shift) & 0xff);
  return bytes + type + data + std::string(4, '\0');
}

std::string png_of(char colour_type, const std::vector<std::string>& extra_chunks) {
  // IHDR data for a 16 x 16 image at bit depth 8; the colour type follows, then zero compression,
  // filter and interlace bytes, 13 bytes in all.
  std::string ihdr("\0\0\0\x10\0\0\0\x10\x08", 9);
  ihdr += colour_type;
  ihdr += std::string(3, '\0');
  std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr);
  for (const auto& c : extra_chunks) bytes += c;
  return bytes;
}

TEST(PngLayout, WholeFilesAndTransparency) {
  test::ScratchDir dir;
  const std::string idat = chunk("IDAT", std::string(40, 'x'));
  const std::string iend = chunk("IEND", "");
  const std::string rgba = png_of(6, {idat, iend});
  struct Case {
    const char* name;
    std::string bytes;
    bool whole, transparent;
  };
  // Colour types 4 and 6 carry alpha and a tRNS chunk makes RGB transparent; cut files still
  // report transparency from their IHDR. In "a length past the end" the lowest length byte becomes
  // 0x7f, announcing 127 data bytes where only 2 follow.
  const Case cases[] = {
      {"opaque RGB", png_of(2, {idat, iend}), true, false},
      {"RGBA", rgba, true, true},
      {"grey with alpha", png_of(4, {idat, iend}), true, true},
      {"RGB with a tRNS chunk", png_of(2, {chunk("tRNS", "\0\0"), idat, iend}), true, true},
      {"cut inside the data", rgba.substr(0, rgba.size() - 20), false, true},
      {"cut before IEND", png_of(6, {idat}), false, true},
      {"cut inside IEND", rgba.substr(0, rgba.size() - 1), false, true},
      {"bytes after IEND", rgba + "junk", false, true},
      {"a length past the end", png_of(2, {chunk("IDAT", "xy").replace(3, 1, "\x7f"), iend}),
       false, false},
      {"not a PNG", "GIF89a" + std::string(40, '\0'), false, false},
      {"empty", "", false, false},
  };
  for (const auto& c : cases) {
    const auto path = dir.path / "image.png";
    write(path, c.bytes);
    const PngLayout layout = png_layout(path);
    EXPECT_EQ(layout.whole, c.whole) << c.name;
    EXPECT_EQ(layout.transparent, c.transparent) << c.name;
  }
  EXPECT_FALSE(png_layout(dir.path / "missing.png").whole);
}

}  // namespace
}  // namespace lf
