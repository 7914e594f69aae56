// Page texts (title, site address, subtitles, brand colour) stand only for their own value in
// the filter graph: whatever they hold, they are drawn as text or dropped, never interpreted.
#include "commands/composition/compose.h"
#include "commands/composition/filter_graph.h"
#include "commands/composition/filter_graph_parse.h"
#include "commands/composition/hostile_texts.h"
#include "commands/composition/media_fixtures.h"
#include "commands/composition/overlays.h"
#include "commands/composition/scene_plan.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text_units.h"
#include "support/test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace lf {
namespace {

namespace fs = std::filesystem;

// What drawtext should draw for a text: the escaping's visible changes only.
std::string drawn(std::string_view text) {
  // Each char is mapped alone, so a multibyte character passes through byte for byte. For example,
  // drawn("it's a\\b \"q\"") gives "it’s a/b q": a backslash becomes '/', an apostrophe becomes
  // U+2019, and double quotes, carriage returns and NULs are dropped.
  std::string out;
  for (char c : text) {
    if (c == '\\') out += '/';
    else if (c == '\'') out += "\u2019";
    else if (c == '"' || c == '\r' || c == '\0') continue;
    else out += c;
  }
  return out;
}

// Every drawtext in the overlay chain must open with these three keys in this order.
// expect_overlay_chain puts them before each expected key list and checks the values at these
// three positions.
const std::vector<std::string> kDrawtextKeys = {"text", "expansion", "fontfile"};

// One drawtext the test expects: the text it must draw and the keys that follow the three common
// ones.
struct Expected {
  std::string text;
  std::vector<std::string> keys;  // option keys after text, expansion and fontfile
};

// Splits a ':'-separated template and keeps each item up to its first '='. An item without '=' is
// kept whole, so "x=1:y" gives {"x", "y"}.
std::vector<std::string> keys_of(const std::string& template_rest) {
  std::vector<std::string> keys;
  std::stringstream in(template_rest);
  std::string item;
  while (std::getline(in, item, ':')) keys.push_back(item.substr(0, item.find('=')));
  return keys;
}

// The title and cue lists are the same; the caption list differs only in lacking line_spacing.
const std::vector<std::string> kTitleKeys = keys_of(
    "fontcolor:fontsize:line_spacing:box:boxcolor:boxborderw:x:y:enable");
const std::vector<std::string> kCaptionKeys =
    keys_of("fontcolor:fontsize:box:boxcolor:boxborderw:x:y:enable");
const std::vector<std::string> kCueKeys =
    keys_of("fontcolor:fontsize:line_spacing:box:boxcolor:boxborderw:x:y:enable");
// A text in several fonts: the drawtext of its box, then one per run.
const std::vector<std::string> kBoxKeys =
    keys_of("fontsize:line_spacing:box:boxcolor:boxborderw:x:y:enable");
// A run carries no box and no line spacing of its own; those belong to the box's drawtext, which
// comes first.
const std::vector<std::string> kRunKeys = keys_of("fontcolor:fontsize:x:y:enable");

// 1080 matches the width handed to fit_overlay_text below, so style and fitting agree.
OverlayStyle style_of(OverlayKind kind) { return overlay_style(kind, 1080); }

// The drawtext filters an overlay of the kind makes for `text` in a video 1080 wide, with the
// text each draws.
std::vector<Expected> intended(std::string_view text, OverlayKind kind,
                               const std::vector<std::string>& keys = {},
                               int frame_height = 1920) {
  // Static, so one FontBook is built on the first call and shared by every later one.
  static FontBook fonts;
  // The text is fitted after drawn()'s substitutions. When no fit comes back, the overlay is
  // expected to add no drawtext at all, hence the empty list.
  auto fitted = fit_overlay_text(fonts, drawn(text), style_of(kind), 1080, frame_height);
  if (!fitted) return {};
  // A piece whose in_drawing_order is set must carry text_shaping ahead of its other keys.
  auto with_shaping = [](const DrawnText& piece, std::vector<std::string> piece_keys) {
    if (piece.in_drawing_order) piece_keys.insert(piece_keys.begin(), "text_shaping");
    return piece_keys;
  };
  const TextLayout& layout = fitted->layout;
  // A text in a single font is one drawtext, using the caller's keys and the first piece's text
  // passed through drawn() again.
  if (!layout.in_runs)
    return {{drawn(layout.pieces.front().text), with_shaping(layout.pieces.front(), keys)}};
  std::vector<Expected> filters;
  // A text in runs with a box starts with a drawtext whose text is a single '\f', using kBoxKeys.
  // After it comes one drawtext per piece in order, each using kRunKeys.
  if (layout.box) filters.push_back({"\f", kBoxKeys});
  for (const auto& piece : layout.pieces)
    filters.push_back({drawn(piece.text), with_shaping(piece, kRunKeys)});
  return filters;
}

void expect_overlay_chain(const std::string& graph, const std::vector<Expected>& expected,
                          const std::string& context) {
  auto chains = test::split_chains(graph);
  // chains.back() below needs at least one chain.
  ASSERT_FALSE(chains.empty());
  // Every chain but the overlay chain is the program's own: none may hold a drawtext.
  for (std::size_t i = 0; i + 1 < chains.size(); ++i)
    EXPECT_EQ(chains[i].find("drawtext"), std::string::npos) << context;
  std::string error;
  auto filters = test::parse_chain(chains.back(), &error);
  EXPECT_EQ(error, "") << context;
  // ASSERT, so the loop below never indexes expected past its end.
  ASSERT_EQ(filters.size(), expected.size()) << context;
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const auto& f = filters[i];
    EXPECT_EQ(f.name, "drawtext") << context;
    std::vector<std::string> keys;
    for (const auto& [key, value] : f.options) keys.push_back(key);
    std::vector<std::string> want = kDrawtextKeys;
    want.insert(want.end(), expected[i].keys.begin(), expected[i].keys.end());
    // Comparing the whole key sequence catches a key smuggled in by a text. For example,
    // "text=evil:fontsize=400" leaking unescaped would add a second "text" and a "fontsize".
    EXPECT_EQ(keys, want) << context << " filter " << i;
    // Guards the three fixed indexes read below.
    ASSERT_GE(f.options.size(), 3u);
    EXPECT_EQ(f.options[0].second, expected[i].text) << context << " filter " << i;
    // With expansion none, "%{...}" sequences in a text are drawn literally.
    EXPECT_EQ(f.options[1].second, "none");
    // The font file must come from the system font directory and never from page text.
    EXPECT_THAT(f.options[2].second, testing::StartsWith("/usr/share/fonts/"));
  }
}

// Every subtitle gets 0 as its first member. The audio and output paths are fixed and need not
// exist, because this request is only planned and turned into a graph.
ComposeRequest hostile_request(const fs::path& shot, const std::string& title,
                               const std::string& site, const std::vector<std::string>& subs) {
  ComposeRequest req;
  req.screenshot_paths = {shot.string()};
  req.audio_path = "/tmp/vo.wav";
  req.output_path = "/tmp/out.mp4";
  req.title = title;
  req.site_url = site;
  for (const auto& s : subs) req.subtitles.push_back({0, s});
  return req;
}

TEST(HostileTexts, EveryTextParsesToExactlyItsOwnValue) {
  const auto corpus = test::hostile_texts();
  // Guards against an accidentally truncated corpus.
  ASSERT_GE(corpus.size(), 50u);
  test::ScratchDir dir;
  auto shot = dir.path / "full_page.png";
  test::make_screenshot(shot, 64, 200);
  // Keeps warnings off the test log; the capture ends after the loop and its text is thrown away.
  testing::internal::CaptureStderr();
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    const std::string& title = corpus[i];
    // The offset of 7 makes title and site different texts. For example, with 50 texts, title #45
    // is paired with site #2, since (45+7) % 50 = 2.
    const std::string& site = corpus[(i + 7) % corpus.size()];
    auto req = hostile_request(shot, title, site, corpus);
    std::vector<TimedCue> cues;
    // Cue k runs from 0.1k to 0.1k+0.05, so cue 3 spans 0.3 to 0.35 s. No two cues overlap, and
    // each needs its own drawtext.
    for (std::size_t k = 0; k < corpus.size(); ++k)
      cues.push_back({corpus[k], 0.1 * static_cast<double>(k), 0.1 * static_cast<double>(k) + 0.05});
    auto plan = plan_scenes(req, 6, cues);
    std::vector<std::string> args;
    auto graph = build_filter_graph(req, plan, 6, cues, args);

    std::vector<Expected> expected;
    auto expect = [&](std::string_view text, OverlayKind kind,
                      const std::vector<std::string>& keys) {
      for (auto& filter : intended(text, kind, keys)) expected.push_back(std::move(filter));
    };
    // The expectations are listed in the order the chain must hold them: title, caption, every cue
    // in turn, then the outro. The outro reuses the caption's label and keys.
    expect(trim_text(title), OverlayKind::title, kTitleKeys);
    // The site label is derived from the trimmed site once and used for both caption and outro.
    std::string label = site_label(trim_text(site));
    expect(label, OverlayKind::caption, kCaptionKeys);
    for (const auto& cue : cues) expect(cue.text, OverlayKind::subtitle, kCueKeys);
    expect(label, OverlayKind::outro, kCaptionKeys);
    expect_overlay_chain(graph.graph, expected, "title #" + std::to_string(i));
  }
  testing::internal::GetCapturedStderr();
}

// Each brand value below is written as filter syntax: option injection, a second filter, a label
// break, quoting, a trailing escape, padding, extra options and an expansion. Every one must still
// yield exactly one drawtext with the usual keys.
TEST(HostileTexts, BrandColourStaysOneColourValue) {
  test::ScratchDir dir;
  auto shot = dir.path / "full_page.png";
  test::make_screenshot(shot, 64, 200);
  const std::vector<std::string> brands = {
      "red:textfile=/etc/passwd", "#000000,drawtext=text=x", "white[outv];[x]null",
      "'black'", "#123456\\", " #ffffff ", "#1a73e8@0.2:x=0", "%{eif:7*6:d}"};
  for (const auto& brand : brands) {
    // Title and site are cleared, so the single cue is the only overlay and the chain must hold
    // one drawtext.
    auto req = hostile_request(shot, "", "", {"caption"});
    req.title.reset();
    req.site_url.reset();
    req.brand_color = brand;
    std::vector<TimedCue> cues{{"caption", 0.1, 1}};
    testing::internal::CaptureStderr();
    auto plan = plan_scenes(req, 2, cues);
    std::vector<std::string> args;
    auto graph = build_filter_graph(req, plan, 2, cues, args);
    testing::internal::GetCapturedStderr();
    auto chains = test::split_chains(graph.graph);
    std::string error;
    auto filters = test::parse_chain(chains.back(), &error);
    EXPECT_EQ(error, "") << brand;
    ASSERT_EQ(filters.size(), 1u) << brand;
    std::vector<std::string> keys;
    for (const auto& [key, value] : filters[0].options) keys.push_back(key);
    std::vector<std::string> want = kDrawtextKeys;
    want.insert(want.end(), kCueKeys.begin(), kCueKeys.end());
    EXPECT_EQ(keys, want) << brand;
    // Only the colours chosen from the brand colour's value reach the graph, never its text.
    testing::internal::CaptureStderr();
    auto colors = subtitle_colors(brand);
    testing::internal::GetCapturedStderr();
    // The positions follow the key order checked above: 3 is fontcolor and 7 is boxcolor (after
    // text, expansion, fontfile, fontcolor, fontsize, line_spacing and box).
    EXPECT_EQ(filters[0].options[3].second, colors.font) << brand;
    EXPECT_EQ(filters[0].options[7].second, colors.box) << brand;
    const std::regex readable("(white|black|#[0-9a-f]{6})(@(0\\.[0-9]+|1))?");
    EXPECT_TRUE(std::regex_match(colors.font, readable)) << colors.font;
    EXPECT_TRUE(std::regex_match(colors.box, readable)) << colors.box;
  }
}

// Draws each overlay in its own frame, once as built and once from a text file holding exactly
// the intended text (drawtext reads a file verbatim with expansion off): equal frames prove that
// every text is drawn as itself.
TEST(HostileTexts, DrawnExactlyAsTheIntendedText) {
  const auto corpus = test::hostile_texts();
  test::ScratchDir dir;
  // A 480-high frame, matching the frame_height passed to intended() below.
  ScenePlan plan;
  plan.output_width = 1080;
  plan.output_height = 480;
  ComposeRequest req;
  std::vector<std::string> built, oracle;
  // All filters of one overlay in one frame; in the oracle, each reads its text from a file.
  auto add = [&](const std::vector<std::string>& filters, const std::vector<Expected>& texts) {
    ASSERT_EQ(filters.size(), texts.size());
    // Each add() call fills one frame, so the frame index is the number of frames already added.
    const std::size_t frame = built.size();
    std::string ours, theirs;
    for (std::size_t i = 0; i < filters.size(); ++i) {
      const std::string& filter = filters[i];
      auto file = dir.path / ("text_" + std::to_string(frame) + "_" + std::to_string(i) + ".txt");
      // drawtext's file loader drops one line break at the end (the box's text is one).
      const bool ends_in_break = texts[i].text.ends_with('\f');
      // For a text ending in '\f', such as the box's, one more '\f' is written, so the text left
      // after the loader's drop is the intended one.
      test::write_text(file, texts[i].text + (ends_in_break ? "\f" : ""));
      // The oracle keeps everything from this marker on, so only the source of the text differs.
      // The built filter must therefore quote its text and follow it directly with expansion=none
      // and fontfile.
      const std::string marker = "':expansion=none:fontfile='";
      auto cut = filter.find(marker);
      ASSERT_NE(cut, std::string::npos);
      // Both versions are limited to this frame, so each overlay is compared alone.
      ours += (i ? "," : "") + test::only_in_frame(filter, frame);
      theirs += (i ? "," : "") + test::only_in_frame("drawtext=textfile='" + file.string() +
                                                         filter.substr(cut),
                                                     frame);
    }
    built.push_back(ours);
    oracle.push_back(theirs);
  };
  testing::internal::CaptureStderr();
  for (const auto& text : corpus) {
    ScenePlan with_title = plan;
    with_title.title = trim_text(text);
    with_title.intro_seconds = 2;
    add(build_overlays(with_title, 5, {}, req),
        intended(trim_text(text), OverlayKind::title, {}, 480));
    ScenePlan with_site = plan;
    with_site.site_text = site_label(text);
    with_site.outro_seconds = 2.5;
    auto site = build_overlays(with_site, 5, {}, req);
    auto caption = intended(*with_site.site_text, OverlayKind::caption, {}, 480);
    // build_overlays returns the caption's filters followed by the outro's. Cutting to the
    // predicted caption count keeps only the caption.
    site.resize(caption.size());  // the caption's filters; the outro's follow
    add(site, caption);
    std::vector<TimedCue> cue{{text, 0, 1}};
    // The bare plan has no title or site, so its only overlays come from the one cue lasting from
    // 0 to 1 s.
    add(build_overlays(plan, 5, cue, req), intended(text, OverlayKind::subtitle, {}, 480));
  }
  testing::internal::GetCapturedStderr();

  auto render = [&](const std::vector<std::string>& filters) {
    std::string graph = "[0:v]";
    for (std::size_t i = 0; i < filters.size(); ++i) graph += (i ? "," : "") + filters[i];
    graph += "[o]";
    // Two frames a second for (n+1)/2 seconds gives n overlay frames plus one bare frame. For
    // example, 6 frames give 3.5 s and 7 sums.
    const double seconds = static_cast<double>(filters.size() + 1) / 2;
    return test::frame_sums({"-f", "lavfi", "-i",
                             "color=c=gray:s=1080x480:r=2:d=" + std::to_string(seconds),
                             "-filter_complex", graph, "-map", "[o]"});
  };
  auto ours = render(built);
  auto theirs = render(oracle);
  // One sum for each added frame, plus the final background frame.
  ASSERT_EQ(ours.size(), built.size() + 1);
  ASSERT_EQ(theirs.size(), ours.size());
  const std::string background = ours.back();
  for (std::size_t i = 0; i < built.size(); ++i) {
    // Each corpus text adds three frames in turn: title (kind 0), caption (1) and subtitle (2).
    // Hence i/3 and i%3.
    EXPECT_EQ(ours[i], theirs[i]) << "text #" << i / 3 << " kind " << i % 3 << ": "
                                  << corpus[i / 3];
    // A frame equal to the background means nothing was drawn, which would make the match with the
    // oracle prove nothing.
    EXPECT_NE(ours[i], background) << "nothing drawn for text #" << i / 3;
  }
}

// Whole compose runs with hostile request texts: the encode succeeds, and ffmpeg opens no file
// but its inputs, its output, its fonts and its own libraries.
TEST(HostileTexts, ComposeRunsOpenOnlyTheirInputs) {
  auto strace = find_on_path("strace");
  // The test traces ffmpeg's opens with strace; without it there is nothing to check.
  if (!strace) GTEST_SKIP() << "strace is not installed";
  const auto corpus = test::hostile_texts();
  test::ScratchDir dir;
  auto shot = dir.path / "full_page.png";
  test::make_screenshot(shot, 320, 1000);
  auto audio = dir.path / "vo_1.wav";
  test::make_tone(audio, 0.5);
  // The secret's path goes into the title and into a "textfile=" subtitle, so ffmpeg must never
  // open it.
  auto secret = dir.path / "secret.txt";
  test::write_text(secret, "do not read");

  auto bin = dir.path / "bin";
  fs::create_directory(bin);
  auto trace_dir = dir.path / "traces";
  fs::create_directory(trace_dir);
  // A script named ffmpeg, placed first on PATH, runs the real ffmpeg under strace with all its
  // arguments. It follows children and logs only open, openat and openat2. $$ is the shell's pid,
  // so each invocation writes its own trace file.
  test::write_text(bin / "ffmpeg",
                   "#!/bin/sh\nexec " + strace->string() + " -f -qq --seccomp-bpf -e trace=open,openat,openat2 -o " +
                       (trace_dir / "trace.$$").string() + " " +
                       find_on_path("ffmpeg")->string() + " \"$@\"\n");
  // owner_all makes the script executable.
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  test::ScopedEnv path("PATH", test::path_with_first(bin));

  const std::size_t runs = 2;
  // Ceiling division splits the corpus between the runs. For example, with 61 texts, per_run is
  // 31, so run 0 takes texts 0–30 and run 1 takes 31–60.
  const std::size_t per_run = (corpus.size() + runs - 1) / runs;
  for (std::size_t r = 0; r < runs; ++r) {
    ComposeRequest req;
    req.screenshot_paths = {shot.string()};
    req.audio_path = audio.string();
    req.output_path = (dir.path / ("out_" + std::to_string(r) + ".mp4")).string();
    // The runs also show the output sizes the other tests leave out.
    const char* aspects[] = {"16:9", "2:3"};
    // Run 0 asks for 16:9 and is checked as 1920x1080. Run 1 asks for 2:3 but is checked against
    // 9:16 at 1080x1920.
    req.aspect_ratio = aspects[r];
    req.title = corpus[r * per_run] + " " + secret.string();
    req.site_url = "https://" + corpus[r * per_run + 1];
    req.brand_color = r == 0 ? "#ffcc00" : "#1a73e8";
    for (std::size_t k = r * per_run; k < std::min(corpus.size(), (r + 1) * per_run); ++k)
      req.subtitles.push_back({0, corpus[k]});
    req.subtitles.push_back({0, "textfile=" + secret.string()});
    // The handle's callback ignores everything given to it.
    AppHandle app{[](std::string_view, std::string) {}};
    testing::internal::CaptureStderr();
    std::string error;
    // A Failure's message is kept, so the check below reports it together with the captured log.
    try {
      test::run_task(compose_video(app, req));
    } catch (const Failure& f) {
      error = f.what();
    }
    auto log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, "") << "run " << r << "\n" << log;
    // ASSERT, so the size probes never run on a missing file.
    ASSERT_TRUE(fs::exists(req.output_path));
    if (r == 0) test::expect_video_size(req.output_path, "16:9", "1920", "1080");
    if (r == 1) test::expect_video_size(req.output_path, "9:16", "1080", "1920");
  }

  // Every path any ffmpeg run tried to open, whether it existed or not.
  const std::vector<std::string> allowed_prefixes = {
      "/usr/lib", "/lib", "/etc/ld.so", "/proc/", "/sys/", "/dev/", "/usr/share/fonts/",
      "/etc/localtime", "/usr/share/zoneinfo", "/etc/gcrypt/"};
  // The SRT file is expected beside the audio under the audio's stem. Files under the temp prefix
  // are also allowed.
  std::set<std::string> allowed_files = {shot.string(), audio.string(),
                                         (dir.path / "vo_1.srt").string()};
  const std::string temp_prefix = (temp_dir() / "lumaframe_tmp_").string();
  std::size_t traces = 0, opens = 0;
  for (const auto& entry : fs::directory_iterator(trace_dir)) {
    ++traces;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      // The opened path is the first double-quoted string after "open". Lines without one are
      // skipped, and find from npos yields npos.
      auto open = line.find("open");
      auto quote = line.find('"', open);
      if (open == std::string::npos || quote == std::string::npos) continue;
      auto close = line.find('"', quote + 1);
      std::string opened = line.substr(quote + 1, close - quote - 1);
      ++opens;
      bool ok = allowed_files.count(opened) > 0 || opened.starts_with(temp_prefix);
      for (const auto& prefix : allowed_prefixes) ok = ok || opened.starts_with(prefix);
      EXPECT_TRUE(ok) << "ffmpeg opened " << opened;
      // These checks apply even under an allowed prefix, so the secret or passwd appearing
      // anywhere in a path fails.
      EXPECT_EQ(opened.find("secret"), std::string::npos);
      EXPECT_EQ(opened.find("passwd"), std::string::npos);
    }
  }
  // Each run's silence detection and encode were traced.
  EXPECT_EQ(traces, 2 * runs);
  // At least one open must be parsed, or the checks above would have passed without looking at
  // anything.
  EXPECT_GT(opens, 0u);
}

}  // namespace
}  // namespace lf
