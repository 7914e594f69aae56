#include "commands/capture/png_size.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace lf {
namespace {

std::string png_header(std::uint32_t width, std::uint32_t height) {
  std::string bytes("\x89PNG\r\n\x1a\n", 8);
  bytes += std::string("\0\0\0\x0dIHDR", 8);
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
  EXPECT_FALSE(png_size(dir.path));
}

}  // namespace
}  // namespace lf
