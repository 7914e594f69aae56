// The page's pictures: type sniffing, address rules and the download-convert-test road against
// a loopback server.
#include "capture_test_support.h"
#include "commands/capture/page_pictures.h"
#include "platform/base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <sstream>

namespace lf {
namespace {

using test::make_image;
using test::run_task;
using test::ScratchDir;

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file yields an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PictureType, RecognisedByTheFirstBytes) {
  struct Case {
    std::string bytes;
    std::optional<std::string> ext;
  };
  // Strings with NUL bytes are built with explicit lengths. A HEIC brand, a RIFF WAVE file, SVG
  // text, a cut-off PNG signature and no bytes at all give no extension.
  const Case cases[] = {
      {std::string("\x89PNG\r\n\x1a\n", 8), "png"},
      {"\xFF\xD8\xFF\xE0", "jpg"},
      {"GIF89a", "gif"},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "webp"},
      {std::string("\0\0\0\x1C"
                   "ftypavif",
                   12),
       "avif"},
      {std::string("\0\0\0\x1C"
                   "ftypmif1",
                   12),
       "avif"},
      {std::string("\0\0\0\x1C"
                   "ftypheic",
                   12),
       std::nullopt},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), std::nullopt},
      {"<svg xmlns=", std::nullopt},
      {"\x89PN", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(picture_extension(c.bytes), c.ext) << c.bytes;
}

TEST(PictureAddress, DataUrlsNeedBase64) {
  EXPECT_EQ(data_url_bytes("data:image/png;base64,aGVsbG8="), "hello");
  // An empty media type is accepted.
  EXPECT_EQ(data_url_bytes("data:;base64,aGk="), "hi");
  EXPECT_EQ(data_url_bytes("data:image/png,hello"), std::nullopt);
  EXPECT_EQ(data_url_bytes("data:image/png;base64,@@@"), std::nullopt);
  // The scheme must be lower case.
  EXPECT_EQ(data_url_bytes("DATA:image/png;base64,aGk="), std::nullopt);
}

// Only a path ending in lower-case .svg is refused; a query containing .svg does not count, and
// the scheme must be lower case.
TEST(PictureAddress, OnlyHttpAndHttpsWithoutSvgPath) {
  EXPECT_TRUE(fetchable_picture_address("http://a.test/p.png"));
  EXPECT_TRUE(fetchable_picture_address("https://a.test/p.png?x=.svg"));
  EXPECT_TRUE(fetchable_picture_address("https://a.test/P.SVG"));
  EXPECT_FALSE(fetchable_picture_address("https://a.test/logo.svg"));
  EXPECT_FALSE(fetchable_picture_address("https://a.test/logo.svg?v=2"));
  EXPECT_FALSE(fetchable_picture_address("HTTP://a.test/p.png"));
  EXPECT_FALSE(fetchable_picture_address("ftp://a.test/p.png"));
}

class PagePictures : public testing::Test {
 protected:
  void SetUp() override {
    files = scratch.path / "site";
    shots = scratch.path / "shots";
    std::filesystem::create_directories(files);
    std::filesystem::create_directories(shots);
    // Fixtures chosen to hit each rejection the road has.
    make_image(files / "big.png", "testsrc2=s=800x600");
    make_image(files / "photo.jpg", "testsrc2=s=640x480");
    // One pixel under a width the road rejects without logging.
    make_image(files / "narrow.png", "testsrc2=s=359x600");
    make_image(files / "blank.png", "color=c=white:s=800x600");
    make_image(files / "thumb.png", "testsrc2=s=120x90");
    // Zero padding lifts these files past the byte threshold, so they fail later checks: blank on
    // colour, thumb on size.
    pad(files / "blank.png", 9000);
    pad(files / "thumb.png", 8000);
    // The first 7,999 bytes of a real PNG, one short of the threshold.
    test::write_text(files / "short.png", file_bytes(files / "big.png").substr(0, 7999));
    // A PNG signature followed by junk: sniffed as png, then the decode fails.
    test::write_text(files / "broken.png",
                     std::string("\x89PNG\r\n\x1a\n", 8) + std::string(9000, 'x'));
    // Large enough, but with no known signature, so it is fetched and then dropped.
    test::write_text(files / "BIG.SVG", std::string(9000, '<'));
    site.server.Get("/endless.png", [this](const httplib::Request&, httplib::Response& res) {
      test::answer_endlessly(res, "image/png",
                             std::string("\x89PNG\r\n\x1a\n", 8) + std::string(65536, 'x'),
                             endless_sent, endless_hung_up);
    });
    site.server.Get("/past-cap.png", [](const httplib::Request&, httplib::Response& res) {
      test::answer_past_the_picture_cap(res);
    });
    site.server.set_mount_point("/", files.string());
    // The logger runs once per handled request and records its path without the query, so tests
    // can count fetches.
    site.server.set_logger([this](const httplib::Request& req, const httplib::Response&) {
      std::lock_guard lock(mutex);
      requested.push_back(req.path);
    });
    test::wait_for_slow_readers(site);
    site.start();
  }

  // ASSERT_LE only returns from pad on failure, so SetUp carries on with that file unpadded.
  static void pad(const std::filesystem::path& path, std::size_t size) {
    std::string bytes = file_bytes(path);
    ASSERT_LE(bytes.size(), size);
    bytes.resize(size, '\0');
    test::write_text(path, bytes);
  }

  ScratchDir scratch;
  std::filesystem::path files, shots;
  test::LoopbackServer site;
  std::mutex mutex;
  std::vector<std::string> requested;
  test::SentBytes endless_sent = std::make_shared<std::atomic<std::uint64_t>>(0);
  test::HungUp endless_hung_up = std::make_shared<std::atomic<bool>>(false);
};

// Indexes in file names and logs are positions in the address list; after the third picture is
// kept the rest are not looked at.
TEST_F(PagePictures, KeepsTheFirstThreeUsablePictures) {
  const std::string photo_data =
      "data:image/jpeg;base64," + base64_encode(file_bytes(files / "photo.jpg"));
  const std::vector<std::string> addresses = {
      site.url("/short.png"),       // 0: 7,999 bytes
      site.url("/logo.svg?v=1"),    // 1: never requested
      site.url("/narrow.png"),      // 2: 359 wide, removed silently
      site.url("/blank.png"),       // 3: one colour, removed
      site.url("/broken.png"),      // 4: decode failed
      site.url("/big.png"),         // 5: kept
      "data:image/png,not-base64",  // 6: skipped
      photo_data,                   // 7: kept
      site.url("/missing.png"),     // 8: 404
      "HTTP://127.0.0.1/big.png",   // 9: never requested
      site.url("/BIG.SVG"),         // 10: fetched, not a picture
      site.url("/thumb.png"),       // 11: too small
      "x",                          // 12: too short
      site.url("/photo.jpg"),       // 13: kept, the third
      site.url("/big.png?again"),   // 14: never looked at
  };
  testing::internal::CaptureStderr();
  const auto kept = run_task(collect_page_pictures(addresses, shots));
  const std::string log = testing::internal::GetCapturedStderr();

  // Kept pictures are named by their index, and JPEG inputs are saved as .png as well.
  EXPECT_EQ(kept, (std::vector<std::string>{(shots / "site_5.png").string(),
                                            (shots / "site_7.png").string(),
                                            (shots / "site_13.png").string()}));
  for (const auto& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;
  for (int rejected : {2, 3, 4, 11})
    EXPECT_FALSE(std::filesystem::exists(shots / ("site_" + std::to_string(rejected) + ".png")));
  // Raw download files must be removed, both for kept and for rejected pictures.
  for (const auto& entry : std::filesystem::directory_iterator(shots))
    EXPECT_FALSE(entry.path().filename().string().starts_with("site_raw_")) << entry.path();

  const std::string big_size = std::to_string(std::filesystem::file_size(files / "big.png"));
  const std::string photo_size = std::to_string(std::filesystem::file_size(files / "photo.jpg"));
  // The blank test logs its verdicts; every other line is the picture road's own.
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (!line.starts_with("[screenshot] blank-check ")) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[screenshot] site image 4 (png) decode failed",
                       "[screenshot] site image 5 kept: png (800x600, " + big_size + " bytes)",
                       "[screenshot] site image 7 kept: jpg (640x480, " + photo_size + " bytes)",
                       "[screenshot] site image 13 kept: jpg (640x480, " + photo_size + " bytes)",
                       "[screenshot] usable site images: 3/15",
                   }));
  // The blank check's verdict for the one-colour picture.
  EXPECT_NE(
      log.find("[screenshot] blank-check site_3.png: distinct=1 dominant=4096/4096 \u2192 BLANK\n"),
      std::string::npos);

  std::lock_guard lock(mutex);
  // Paths ending in lower-case .svg are never requested.
  EXPECT_EQ(std::count(requested.begin(), requested.end(), "/logo.svg"), 0);
  EXPECT_EQ(std::count(requested.begin(), requested.end(), "/BIG.SVG"), 1);
  // big.png?again, after the third kept picture, is never fetched.
  EXPECT_EQ(std::count(requested.begin(), requested.end(), "/big.png"), 1);
}

TEST_F(PagePictures, EndlessDownloadIsAFailedRequest) {
  testing::internal::CaptureStderr();
  // Both oversized downloads fail, so the third address is the only picture kept.
  const auto kept = run_task(collect_page_pictures(
      {site.url("/endless.png"), site.url("/past-cap.png"), site.url("/big.png")}, shots));
  const std::string log = testing::internal::GetCapturedStderr();

  EXPECT_EQ(kept, std::vector<std::string>{(shots / "site_2.png").string()}) << log;
  for (const char* raw : {"site_raw_0.png", "site_raw_1.png"})
    EXPECT_FALSE(std::filesystem::exists(shots / raw)) << raw;
  // Neither download was read whole (nothing came to be decoded), and the endless one was let go
  // before its end.
  EXPECT_EQ(log.find("site image 0"), std::string::npos) << log;
  EXPECT_EQ(log.find("site image 1"), std::string::npos) << log;
  EXPECT_TRUE(test::hangs_up(endless_hung_up));
}

TEST_F(PagePictures, NoAddressesGiveNoPictures) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(run_task(collect_page_pictures({}, shots)).empty());
  // Even with no addresses, the summary line is written.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[screenshot] usable site images: 0/0\n");
}

}  // namespace
}  // namespace lf
