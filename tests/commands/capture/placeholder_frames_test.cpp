// The placeholder frames: colours and size, and headings of any content drawn exactly as
// written (never changing the filter graph), checked against frames drawn from a text file.
#include "capture_test_support.h"
#include "commands/capture/overlay_text.h"
#include "commands/capture/placeholder_frames.h"

#include <gtest/gtest.h>

namespace lf {
namespace {

using test::run_task;
using test::ScopedEnv;
using test::ScratchDir;

// The first 40 characters of `text` (UTF-8), backslashes shown as slashes.
std::string drawn_form(const std::string& text) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size() && chars < 40; ++chars) {
    std::size_t len = 1;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0xF0)
      len = 4;
    else if (c >= 0xE0)
      len = 3;
    else if (c >= 0xC0)
      len = 2;
    std::string ch = text.substr(i, len);
    out += ch == "\\" ? "/" : ch;
    i += len;
  }
  return out;
}

// A frame of `colour` with `literal` drawn from a file, without any expansion.
std::string reference_frame(const std::filesystem::path& dir, const std::string& colour,
                            const std::string& literal, const std::string& font) {
  test::write_text(dir / "literal.txt", literal);
  const auto out = dir / "reference.png";
  test::make_image(out, "color=c=" + colour + ":s=1080x1920:d=1",
                   "drawtext=textfile='" + (dir / "literal.txt").string() +
                       "':expansion=none:fontcolor=white:fontsize=48:fontfile='" + font +
                       "':x=(w-text_w)/2:y=(h-text_h)/2");
  return test::raw_rgb(out);
}

TEST(PlaceholderFilter, DrawsCentredWhiteTextOrNothing) {
  EXPECT_EQ(placeholder_filter("Hello", std::nullopt), "null");
  EXPECT_EQ(placeholder_filter("a\\:b", std::string("/f/x.ttf")),
            "drawtext=text='a\\:b':fontcolor=white:fontsize=48:fontfile='/f/x.ttf':"
            "x=(w-text_w)/2:y=(h-text_h)/2");
}

TEST(PlaceholderFrames, ThreeColouredPortraitFrames) {
  ScratchDir scratch;
  ScopedEnv tmp("TMPDIR", scratch.path.string());
  const auto frames = run_task(make_placeholder_frames(""));
  const auto shots = test::shots_in(scratch.path);
  ASSERT_EQ(frames.size(), 3u);
  const int colours[3][3] = {{0x63, 0x66, 0xf1}, {0x0e, 0xa5, 0xe9}, {0x8b, 0x5c, 0xf6}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(frames[i], (shots / ("fallback_" + std::to_string(i) + ".png")).string());
    const auto size = test::probe_size(frames[i]);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 1080);
    EXPECT_EQ(size->height, 1920);
    const std::string raw = test::raw_rgb(frames[i]);
    ASSERT_GE(raw.size(), 3u);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(static_cast<unsigned char>(raw[c]), colours[i][c], 3) << "frame " << i;
  }
}

TEST(PlaceholderFrames, HostileHeadingsAreDrawnAsWritten) {
  const std::string corpus[] = {
      "it's a lamp",
      "Price: 19$ / 50% off",
      "%{eif:7*6:d} and %{pts}",
      "a,b;c[in][out]split",
      "'; drawtext=text=pwned:x=0",
      "back\\slash and \\' and \\\\:",
      "quote\"d and 'single' and `tick`",
      "line one\nline two",
      "123456789012345678901234567890123456789:",
      "A heading far longer than forty characters: 'it' is cut",
      "{} [] () <> | & $HOME ${x} #hash",
      "빛나는 램프: '한국어' 100%",
  };
  ScratchDir scratch;
  ScopedEnv tmp("TMPDIR", scratch.path.string());
  for (const auto& heading : corpus) {
    const auto font = font_for_text(heading);
    ASSERT_TRUE(font) << "no font on this machine for " << heading;
    const auto frames = run_task(make_placeholder_frames(heading));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(test::raw_rgb(frames[0]) ==
                reference_frame(scratch.path, "#6366f1", drawn_form(heading), *font))
        << "heading drawn differently: " << heading;
  }
}

}  // namespace
}  // namespace lf
