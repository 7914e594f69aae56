// The front end and icons carried inside the program: every file comes back byte for byte.
#include "lib/embedded_assets.h"
#include "lib/mime_types.h"
#include "shell_program.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace lf {
namespace {

// Walks every regular file under the front-end folder, looks it up by its path relative to that
// folder, and requires the embedded copy to decompress to exactly the file's bytes. Since each
// file must find an entry, the count check at the end also rules out embedded entries without a
// source file.
TEST(EmbeddedAssets, EveryFileOfTheFrontEndDecompressesToItsBytes) {
  const std::filesystem::path folder = LUMAFRAME_EMBEDDED_UI_DIR;
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // generic_string uses forward slashes, so a nested file is looked up as, for example,
    // "assets/index.css".
    const std::string name = std::filesystem::relative(entry.path(), folder).generic_string();
    const EmbeddedAsset* asset = find_asset(front_end_assets(), name);
    ASSERT_NE(asset, nullptr) << name;
    const auto bytes = decompress_asset(*asset);
    ASSERT_TRUE(bytes) << name;
    EXPECT_EQ(*bytes, test::read_text(entry.path())) << name;
    // The stored form may exceed the original by at most 16 bytes, so a 100-byte file that won't
    // compress may be stored in up to 116.
    EXPECT_LE(asset->size, asset->original_size + 16) << name;
  }
  EXPECT_EQ(files, front_end_assets().size());
}

TEST(EmbeddedAssets, PathsAreLookedUpWithOrWithoutTheLeadingSlash) {
  const EmbeddedAsset* index = find_asset(front_end_assets(), "index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(find_asset(front_end_assets(), "/index.html"), index);
  // The root path "/" and the empty path both resolve to the very same index.html entry, so the
  // bare address serves the start page.
  EXPECT_EQ(find_asset(front_end_assets(), "/"), index);
  EXPECT_EQ(find_asset(front_end_assets(), ""), index);
  // Lookups are exact: no parent-folder step, no trailing slash and no case folding.
  for (const char* missing : {"/missing.js", "../index.html", "index.html/", "INDEX.HTML"})
    EXPECT_EQ(find_asset(front_end_assets(), missing), nullptr) << missing;
}

TEST(EmbeddedAssets, DamagedBytesAreRefusedNotServed) {
  const EmbeddedAsset* index = find_asset(front_end_assets(), "index.html");
  ASSERT_NE(index, nullptr);
  std::vector<unsigned char> damaged(index->data, index->data + index->size);
  // Keeping only the first half of the compressed bytes cuts the stream short while original_size
  // still claims the full length, so decompression must fail instead of returning partial text.
  damaged.resize(damaged.size() / 2);
  const EmbeddedAsset half{"index.html", damaged.data(), damaged.size(), index->original_size};
  EXPECT_FALSE(decompress_asset(half));
}

TEST(EmbeddedAssets, TheApplicationIconsAreCarriedAsPng) {
  for (const char* name : {"32x32.png", "128x128.png", "128x128@2x.png"}) {
    const EmbeddedAsset* icon = find_asset(icon_assets(), name);
    ASSERT_NE(icon, nullptr) << name;
    const auto bytes = decompress_asset(*icon);
    ASSERT_TRUE(bytes) << name;
    // The first eight bytes must be the PNG file signature, proving the decompressed bytes are a
    // PNG image and not just present.
    EXPECT_EQ(bytes->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
  }
  // The .ico and .icns icons are only checked for presence.
  EXPECT_NE(find_asset(icon_assets(), "icon.ico"), nullptr);
  EXPECT_NE(find_asset(icon_assets(), "icon.icns"), nullptr);
}

TEST(MimeTypes, ServedTypesFollowTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/index-4f2a.js", "text/javascript; charset=utf-8"},
      {"assets/app.MJS", "text/javascript; charset=utf-8"},
      {"assets/index.css", "text/css; charset=utf-8"},
      {"logo.svg", "image/svg+xml"},
      {"icon.png", "image/png"},
      {"photo.jpeg", "image/jpeg"},
      {"font.woff2", "font/woff2"},
      {"data.json", "application/json"},
      {"favicon.ico", "image/x-icon"},
      {"README", "application/octet-stream"},
      {"archive.tar.unknown", "application/octet-stream"},
      {"dir.js/file", "application/octet-stream"},
  };
  // Only the last extension counts and matching ignores case ("MJS"), a dot in a folder name
  // doesn't count ("dir.js/file"), and anything unknown or without an extension is served as
  // application/octet-stream.
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

}  // namespace
}  // namespace lf
