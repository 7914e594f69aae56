// The capture's files on a hostile machine: links planted in a shared temporary folder never
// lead a write to someone else's file, and a disk that fills up never yields a half-written
// image that is offered as a screenshot, crop or picture.
#include "capture_test_support.h"
#include "commands/capture/bottom_trim.h"
#include "commands/capture/page_pictures.h"
#include "commands/capture/placeholder_frames.h"
#include "commands/capture/portrait_crops.h"
#include "commands/capture/screenshots.h"
#include "platform/base64.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "support/small_disk.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace lf {
namespace {

using test::run_task;
using test::ScopedEnv;
using test::ScratchDir;
namespace fs = std::filesystem;

// Reads the whole file as bytes. It is used to compare the victim's contents and to base64-encode
// the test picture.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Grey noise (hardly compressible) above an optional white band.
void make_noise(const fs::path& out, int width, int noise_rows, int band_rows = 0) {
  // Each pixel's luma is random in 0 to 255 while both chroma planes are fixed at 128, which gives
  // grey noise that hardly compresses.
  const std::string noise = "nullsrc=s=" + std::to_string(width) + "x" +
                            std::to_string(noise_rows) +
                            ",geq=lum='random(1)*255':cb=128:cr=128";
  if (band_rows == 0) {
    test::make_image(out, noise, "format=rgb24");
    return;
  }
  // With a band, a white strip of the same width is stacked under the noise. For example, (360,
  // 900, 300) gives a 360×1200 image whose bottom 300 rows a trim can remove.
  test::make_stacked_image(out, {noise, "color=c=white:s=" + std::to_string(width) + "x" +
                                            std::to_string(band_rows)});
}

// The names the capture writes in the shots folder, planted as links to `victim`.
const char* const planted_names[] = {"fallback_0.png", "fallback_1.png", "fallback_2.png",
                                     "crop_0.png",     "crop_1.png",     "crop_2.png",
                                     "cropped.png",    "site_raw_0.png", "site_0.png"};

void plant_links(const fs::path& shots, const fs::path& victim) {
  fs::create_directories(shots);
  // `create_symlink` throws if a name already exists, so each planting needs a fresh scratch
  // folder, and the folder is created first.
  for (const char* name : planted_names) fs::create_symlink(victim, shots / name);
}

// Hands a folder to "another user": root gives it away; others can only leave it open to all.
void give_away(const fs::path& folder) {
  // Root hands the folder and everything in it to uid and gid 4242. `lchown` changes the links
  // themselves and not the victim they point at. Without root, only the world-writable mode is
  // applied.
  if (test::running_as_root()) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      ::lchown(entry.path().c_str(), 4242, 4242);
    ::lchown(folder.c_str(), 4242, 4242);
  }
  ::chmod(folder.c_str(), 0777);
}

struct Planting {
  const char* name;
  std::function<void(const fs::path& tmp, const fs::path& victim, const fs::path& victim_dir)>
      plant;
};

TEST(PlantedLinks, NoWriteOfTheCaptureFollowsALink) {
  // The per-user private folder name under TMPDIR, built from the effective uid, which each
  // planting targets alongside the shared `lumaframe_shots`.
  const std::string own_name = "lumaframe-" + std::to_string(::geteuid());
  const Planting plantings[] = {
      {"another user made the shared folders first",
       [&](const fs::path& tmp, const fs::path& victim, const fs::path&) {
         plant_links(tmp / "lumaframe_shots", victim);
         give_away(tmp / "lumaframe_shots");
         plant_links(tmp / own_name / "lumaframe_shots", victim);
         give_away(tmp / own_name / "lumaframe_shots");
         give_away(tmp / own_name);
       }},
      {"links left in our own private folder",
       [&](const fs::path& tmp, const fs::path& victim, const fs::path&) {
         plant_links(tmp / own_name / "lumaframe_shots", victim);
         ::chmod((tmp / own_name).c_str(), 0700);
       }},
      {"our shots folder is a link to someone's folder",
       [&](const fs::path& tmp, const fs::path&, const fs::path& victim_dir) {
         fs::create_directories(tmp / own_name);
         ::chmod((tmp / own_name).c_str(), 0700);
         // Here the shots folder itself is a link to a folder of someone else, which must stay
         // empty.
         fs::create_directory_symlink(victim_dir, tmp / own_name / "lumaframe_shots");
       }},
  };
  for (const auto& planting : plantings) {
    SCOPED_TRACE(planting.name);
    ScratchDir scratch;
    const fs::path tmp = scratch.path / "tmp";
    fs::create_directories(tmp);
    ::chmod(tmp.c_str(), 01777);  // shared like /tmp
    const fs::path victim = scratch.path / "victim.txt";
    test::write_text(victim, "precious");
    const fs::path victim_dir = scratch.path / "victim-folder";
    fs::create_directories(victim_dir);
    // The planting happens before TMPDIR is set, on a fresh scratch tree for each case.
    planting.plant(tmp, victim, victim_dir);
    ScopedEnv env("TMPDIR", tmp.string());

    testing::internal::CaptureStderr();
    // Placeholder frames, then a screenshot (put there as a browser would) with its trim and
    // crops, and one page picture from a data: address.
    run_task(make_placeholder_frames("Title"));
    const fs::path shots = shots_dir();
    const fs::path source = scratch.path / "page.png";
    make_noise(source, 360, 900, 300);
    // `copy_file` with default options throws if the target exists, and `fs::remove` on a planted
    // link deletes only the link, never the victim.
    fs::remove(shots / "full_page.png");
    fs::copy_file(source, shots / "full_page.png");
    run_task(autocrop_bottom_padding(shots / "full_page.png"));
    run_task(make_portrait_crops(shots / "full_page.png", shots, 4, 1280));
    const fs::path picture = scratch.path / "picture.png";
    make_noise(picture, 400, 300);
    // A `data:` address carries the PNG inline, so collecting this page picture needs no server.
    const std::string address = "data:image/png;base64," + base64_encode(read_all(picture));
    const auto kept = run_task(collect_page_pictures({address}, shots));
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(read_all(victim), "precious") << log;
    EXPECT_TRUE(fs::is_empty(victim_dir));
    EXPECT_EQ(kept.size(), 1u) << log;
    // After every write, none of the planted names may still be a link.
    for (const char* name : planted_names) EXPECT_FALSE(fs::is_symlink(shots / name)) << name;
  }
}

struct FullDiskCase {
  const char* name;
  // This is the number of bytes the small disk holds beyond the screenshot's own size.
  std::size_t free_after_page;  // bytes the disk holds beyond the screenshot
  int noise_rows, band_rows;
  bool trim;  // the trim, else the crops
};

TEST(FullDisk, NoHalfWrittenImageIsOffered) {
  // The first case is 1200 noise rows, so no trim, with 96 KiB free for the crops. The second is
  // 800 noise rows over a 400-row band, with 64 KiB free for the trimmed copy.
  const FullDiskCase cases[] = {
      {"the crops do not fit", 96 * 1024, 1200, 0, false},
      {"the trimmed copy does not fit", 64 * 1024, 800, 400, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    ScopedEnv env("TMPDIR", scratch.path.string());
    temp_dir();
    const fs::path source = scratch.path / "page.png";
    make_noise(source, 360, c.noise_rows, c.band_rows);
    test::SmallDisk disk(shots_dir(), fs::file_size(source) + c.free_after_page);
    if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs needs root";
    const fs::path full_page = disk.folder / "full_page.png";
    fs::copy_file(source, full_page);

    testing::internal::CaptureStderr();
    std::vector<std::string> shots;
    if (c.trim)
      run_task(autocrop_bottom_padding(full_page));
    else
      shots = run_task(make_portrait_crops(full_page, disk.folder, 4, 1280));
    const std::string log = testing::internal::GetCapturedStderr();
    // Whether the trim succeeded or not, `full_page.png` must still decode completely, and each
    // crop returned must too.
    EXPECT_TRUE(test::decodes_whole(full_page)) << log;
    for (const auto& shot : shots) EXPECT_TRUE(test::decodes_whole(shot)) << shot << "\n" << log;
  }
}

TEST(FullDisk, AScreenshotCutShortIsNoCapture) {
  ScratchDir scratch;
  test::LoopbackServer site;
  test::serve_shop(site, scratch.path);
  const auto browser = test::screenshot_only_browser(scratch.path);
  ScopedEnv path("PATH", browser.string() + ":" + test::tools_only_path(scratch.path).string());
  ScopedEnv env("TMPDIR", scratch.path.string());
  temp_dir();
  // A 96 KiB disk under the shots folder, which the shop page's screenshot is expected to
  // overflow.
  test::SmallDisk disk(shots_dir(), 96 * 1024);
  if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs needs root";

  testing::internal::CaptureStderr();
  ScreenshotSet set;
  std::string error;
  try {
    set = run_task(capture_screenshots(site.url("/"), "", 4));
  } catch (const Failure& failure) {
    error = failure.what();
  }
  const std::string log = testing::internal::GetCapturedStderr();
  for (const auto& shot : set.screenshot_paths)
    EXPECT_TRUE(test::decodes_whole(shot)) << shot << "\n" << log;
  // The error starts empty, so a capture that returns without a Failure also fails here. Any shots
  // it did list must decode whole.
  EXPECT_EQ(error, SCREENSHOT_FAILED_ERROR) << log;
}

}  // namespace
}  // namespace lf
