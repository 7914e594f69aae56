// The placeholder frames: colours and size, and headings of any content drawn exactly as
// written (never changing the filter graph), checked against frames drawn from a text file.
#include "capture_test_support.h"
#include "cluster_texts.h"
#include "commands/capture/placeholder_frames.h"
#include "platform/text_units.h"
#include "platform/unicode_text.h"

#include <gtest/gtest.h>

#include <utility>

namespace lf {
namespace {

using test::run_task;
using test::ScopedEnv;
using test::ScratchDir;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A frame of `colour` with the fitted heading drawn from text files, without any expansion: in
// one drawtext centred, or run by run at their places.
std::string reference_frame(const std::filesystem::path& dir, const std::string& colour,
                            const FittedText& heading) {
  std::string filters;
  const TextLayout& layout = heading.layout;
  for (std::size_t i = 0; i < layout.pieces.size(); ++i) {
    const DrawnText& piece = layout.pieces[i];
    const auto file = dir / ("literal_" + std::to_string(i) + ".txt");
    test::write_text(file, piece.text);
    std::string place = "x=(w-text_w)/2:y=(h-text_h)/2";
    if (layout.in_runs) {
      const int left = (1080 - layout.block.width) / 2, top = (1920 - layout.block.height) / 2;
      place = "x=" + std::to_string(left + piece.x) + ":y=" + std::to_string(top + piece.y);
    }
    filters += (i ? "," : "") + std::string("drawtext=textfile='") + file.string() +
               "':expansion=none:fontcolor=white:fontsize=" + std::to_string(heading.font_size) +
               ":fontfile='" + piece.font + "'" +
               (piece.in_drawing_order ? ":text_shaping=0:" : ":") + place;
  }
  const auto out = dir / "reference.png";
  test::make_image(out, "color=c=" + colour + ":s=1080x1920:d=1", filters);
  return test::raw_rgb(out);
}

TEST(PlaceholderFilter, DrawsCentredWhiteTextOrNothing) {
  EXPECT_EQ(placeholder_filter(std::nullopt, 1080, 1920), "null");
  FontBook fonts;
  EXPECT_EQ(placeholder_filter(fit_heading(fonts, "a\\:b", 1080, 1920), 1080, 1920),
            "drawtext=text='a/\\:b':fontcolor=white:fontsize=48:fontfile='" + kDejaVu +
                "':x=(w-text_w)/2:y=(h-text_h)/2");
  // Scripts no one font has: one drawtext per run, at its place; right-to-left text goes in
  // drawing order, unshaped by drawtext.
  const std::string runs =
      placeholder_filter(fit_heading(fonts, "日本語 と العربية", 1080, 1920), 1080, 1920);
  EXPECT_NE(runs.find("drawtext=", runs.find("drawtext=") + 1), std::string::npos) << runs;
  EXPECT_NE(runs.find(":text_shaping=0:"), std::string::npos) << runs;
  EXPECT_EQ(runs.find("text_w"), std::string::npos) << runs;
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

// Pixels of two 1080 x 1920 RGB frames that differ within `strip` pixels of an edge.
int differing_at_edges(const std::string& a, const std::string& b, int strip) {
  int count = 0;
  for (int y = 0; y < 1920; ++y)
    for (int x = 0; x < 1080; ++x) {
      if (x >= strip && x < 1080 - strip && y >= strip && y < 1920 - strip) continue;
      const std::size_t at = (static_cast<std::size_t>(y) * 1080 + x) * 3;
      if (a.compare(at, 3, b, at, 3) != 0) ++count;
    }
  return count;
}

// Headings too wide for the frame at size 48 (forty CJK characters, forty capitals) keep the
// overlays' margin of 1% of the shorter side; an emoji, which no listed font draws, is left out
// rather than drawn as an empty box.
TEST(PlaceholderFrames, HeadingStaysInsideTheFrameWithoutEmptyBoxes) {
  ScratchDir scratch;
  ScopedEnv tmp("TMPDIR", scratch.path.string());
  auto first_frame = [](const std::string& heading) {
    return test::raw_rgb(run_task(make_placeholder_frames(heading)).at(0));
  };
  const std::string plain = first_frame("");
  ASSERT_EQ(plain.size(), 1080u * 1920u * 3u);
  const std::string wide[] = {
      "【期間限定】全品送料無料！詳しくはこちら：「新しい体験」をお届けします。今すぐお試しください。",
      std::string(40, 'W'),
      "빛나는 램프와 조명을 위한 한국어 제목입니다 빛나는 램프와 조명을 위한 한국어",
  };
  for (const auto& heading : wide) {
    const std::string frame = first_frame(heading);
    EXPECT_NE(frame, plain) << heading;
    EXPECT_EQ(differing_at_edges(frame, plain, 10), 0) << heading;
  }
  EXPECT_TRUE(first_frame("🚀 Launch day 🔥") == first_frame("Launch day"));
}

// A character no font draws is left out with the whole character it belongs to (the joiners,
// selectors and marks around it), and the blank beside it with it, as a lone one is.
TEST(PlaceholderFrames, LeftOutCharacterGoesWithItsWholeCluster) {
  ScratchDir scratch;
  ScopedEnv tmp("TMPDIR", scratch.path.string());
  FontBook fonts;
  for (const auto& c : test::cluster_texts()) {
    testing::internal::CaptureStderr();
    const auto fitted = fit_heading(fonts, c.text, 1080, 1920);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(fitted) << c.text;
    EXPECT_EQ(fitted->text, c.drawn) << c.text;
    EXPECT_EQ(log, c.left_out.empty() ? ""
                                      : "[crawl] no installed font draws " + c.left_out +
                                            ": left out of the placeholder heading\n")
        << c.text;
  }
  auto first_frame = [](const std::string& heading) {
    return test::raw_rgb(run_task(make_placeholder_frames(heading)).at(0));
  };
  EXPECT_TRUE(first_frame(test::cluster_texts().front().text) == first_frame("Family plan"));
}

// The heading's 40 characters end between whole characters: a letter never loses its accent,
// a keycap its mark. One that composes to a single character is the 40th.
TEST(PlaceholderFrames, HeadingIsCutBetweenWholeCharacters) {
  FontBook fonts;
  const std::string kept(39, 'a');
  for (const auto& joined : test::joined_characters()) {
    testing::internal::CaptureStderr();
    const auto fitted = fit_heading(fonts, kept + joined, 1080, 1920);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(fitted) << joined;
    std::string drawn = fitted->text;
    std::erase(drawn, '\n');
    const std::string composed = drawn_form(joined);
    EXPECT_EQ(drawn, char_count(composed) == 1 ? kept + composed : kept) << joined;
  }
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// drawtext places no marks and joins no jamo: a heading written with separate marks or in
// conjoining jamo is drawn composed, in the same frame as its composed form, and its 40
// characters are counted as drawn.
TEST(PlaceholderFrames, DecomposedHeadingsAreDrawnComposed) {
  ScratchDir scratch;
  ScopedEnv tmp("TMPDIR", scratch.path.string());
  FontBook fonts;
  const std::pair<std::string, std::string> cases[] = {
      {"\u1112\u1161\u11AB\u1100\u1173\u11AF \u110C\u1166\u1106\u1169\u11A8",
       "\uD55C\uAE00 \uC81C\uBAA9"},
      {"A\u0308rger im Bu\u0308ro", "\u00C4rger im B\u00FCro"},
      {repeated("A\u0308", 40) + "xyz", repeated("\u00C4", 40)},
  };
  auto first_frame = [](const std::string& heading) {
    return test::raw_rgb(run_task(make_placeholder_frames(heading)).at(0));
  };
  for (const auto& [written, composed] : cases) {
    const auto drawn = fit_heading(fonts, written, 1080, 1920);
    ASSERT_TRUE(drawn) << written;
    std::string text = drawn->text;
    std::erase(text, '\n');
    EXPECT_EQ(text, composed);
    EXPECT_EQ(placeholder_filter(drawn, 1080, 1920),
              placeholder_filter(fit_heading(fonts, composed, 1080, 1920), 1080, 1920));
    EXPECT_TRUE(first_frame(written) == first_frame(composed)) << composed;
  }
}

// Soft hyphens are not drawn (a browser draws one only where a line breaks at it), nor counted
// among the heading's 40 characters.
TEST(PlaceholderFrames, SoftHyphensAreNotDrawn) {
  FontBook fonts;
  const std::string shy = "\u00AD";
  const std::pair<std::string, std::string> cases[] = {
      {"W\u00E4rme" + shy + "pumpen" + shy + "steuerungs" + shy + "software",
       "W\u00E4rmepumpensteuerungssoftware"},
      {"Donau" + shy + "dampf" + shy + "schiff" + shy + "fahrts" + shy + "gesell" + shy +
           "schafts" + shy + "kapi" + shy + "t\u00E4n",
       "Donaudampfschifffahrtsgesellschaftskapit"},
      {shy + "In" + shy + "for" + shy + "ma" + shy + "tion " + shy + " und " + shy, "Information  und"},
      {"Ver" + shy + "si" + shy + "che" + shy + "rung: 50% g\u00FCn" + shy + "stiger",
       "Versicherung: 50% g\u00FCnstiger"},
      {"\uD55C" + shy + "\uAE00 \u65E5\u672C" + shy + "\u8A9E", "\uD55C\uAE00 \u65E5\u672C\u8A9E"},
  };
  for (const auto& [written, drawn] : cases) {
    const auto fitted = fit_heading(fonts, written, 1080, 1920);
    ASSERT_TRUE(fitted) << written;
    std::string text = fitted->text;
    std::erase(text, '\n');
    EXPECT_EQ(text, drawn);
    EXPECT_EQ(placeholder_filter(fitted, 1080, 1920),
              placeholder_filter(fit_heading(fonts, drawn, 1080, 1920), 1080, 1920));
  }
}

// The first placeholder frame of each heading is the frame drawn from its fitted text.
void expect_drawn_as_written(const std::vector<std::string>& headings) {
  ScratchDir scratch;
  ScopedEnv tmp("TMPDIR", scratch.path.string());
  FontBook fonts;
  for (const auto& heading : headings) {
    const auto fitted = fit_heading(fonts, heading, 1080, 1920);
    ASSERT_TRUE(fitted) << "no font on this machine for " << heading;
    const auto frames = run_task(make_placeholder_frames(heading));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(test::raw_rgb(frames[0]) == reference_frame(scratch.path, "#6366f1", *fitted))
        << "heading drawn differently: " << heading;
  }
}

TEST(PlaceholderFrames, HostileHeadingsAreDrawnAsWritten) {
  const std::vector<std::string> corpus = {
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
  expect_drawn_as_written(corpus);
}

// Right-to-left headings, escaped once put in drawing order, and scripts that no one font has.
TEST(PlaceholderFrames, RightToLeftAndMixedHeadingsAreDrawnAsWritten) {
  expect_drawn_as_written({"خصم 50% اليوم: 'عرض' %{pts}", "日本語 と العربية: 'x' 50%,[y]"});
}

// The heading fits whatever the frame size: every video size, each with the overlays' margin.
TEST(PlaceholderFrames, HeadingFitsEveryFrameSize) {
  struct Size {
    int width, height;
  };
  const Size sizes[] = {{1920, 1080}, {1080, 1080}, {1080, 1350}, {1080, 1920}};
  const std::string headings[] = {
      "【期間限定】全品送料無料！詳しくはこちら：「新しい体験」をお届けします。",
      std::string(40, 'W'),
      "日本語のセール と العربية الجديدة mixed עברית 한국어",
      "🚀 Launch day 🔥 everything is 50% off today only",
  };
  ScratchDir scratch;
  FontBook fonts;
  testing::internal::CaptureStderr();
  for (const auto& size : sizes) {
    const std::string source = "color=c=#6366f1:s=" + std::to_string(size.width) + "x" +
                               std::to_string(size.height) + ":d=1";
    test::make_image(scratch.path / "plain.png", source);
    const std::string plain = test::raw_rgb(scratch.path / "plain.png");
    const int margin = std::min(size.width, size.height) / 100;
    for (const auto& heading : headings) {
      const std::string filter = placeholder_filter(
          fit_heading(fonts, heading, size.width, size.height), size.width, size.height);
      test::make_image(scratch.path / "heading.png", source, filter);
      const std::string frame = test::raw_rgb(scratch.path / "heading.png");
      ASSERT_EQ(frame.size(), plain.size());
      int at_edges = 0;
      for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
          if (x >= margin && x < size.width - margin && y >= margin && y < size.height - margin)
            continue;
          const std::size_t at = (static_cast<std::size_t>(y) * size.width + x) * 3;
          at_edges += frame.compare(at, 3, plain, at, 3) != 0;
        }
      EXPECT_NE(frame, plain) << size.width << "x" << size.height << " " << heading;
      EXPECT_EQ(at_edges, 0) << size.width << "x" << size.height << " " << heading << "\n"
                             << filter;
    }
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace lf
