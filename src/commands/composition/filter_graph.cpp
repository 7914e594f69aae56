/*
 * Builds the encoder's input list and the -filter_complex text for one video. Each segment (an
 * optional blurred title card, the screenshot pages from top to bottom, the site pictures, an
 * optional blurred outro card) becomes one looped still-image input with its own chain, which
 * crops and scales it to the output size and evens out pixel shape, frame rate and timestamps. The
 * segments are then joined by xfade cross-fades whose offsets add up the segment lengths minus
 * each overlap. The narration input follows the segments, and the overlay drawtext filters are
 * drawn on the joined track to give [outv]. Input indices are counted from zero, so `args` must
 * hold no earlier -i inputs.
 */
#include "commands/composition/filter_graph.h"

#include "commands/composition/number_text.h"
#include "commands/composition/overlays.h"

#include <cmath>

namespace lf {

namespace {

// Each segment is lengthened by this, so the overlap with the next fade does not eat its shown
// time; it must equal the "duration=0.4" written into each xfade.
constexpr double kFadeSeconds = 0.4;
// Timestamps restart from the frame count, so every segment starts at zero on the same 30 fps
// timeline, as xfade needs.
constexpr const char* kTail =
    ",setsar=1,fps=30,setpts=N/FRAME_RATE/TB,format=yuv420p";
// Blurred and darkened screenshot behind the title and outro text.
constexpr const char* kCardLook = ",boxblur=24:3,eq=brightness=-0.13:saturation=0.75";

// One looped image input: the file, its chain ending in `label`, and how long the input loops.
struct Segment {
  std::string image;
  std::string chain;
  std::string label;
  double seconds = 0;
};

std::string str(long long v) { return std::to_string(v); }

// Scales until the image covers the output on both sides, then crops it to exactly that size.
std::string scale_crop(const ScenePlan& plan) {
  std::string size = str(plan.output_width) + ":" + str(plan.output_height);
  return "scale=" + size + ":force_original_aspect_ratio=increase,crop=" + size;
}

// A window of the screenshot starting at `top`, shaped for the output.
std::string window_chain(std::size_t input, const ScenePlan& plan, long long top,
                         const char* look, const std::string& label) {
  return "[" + str(static_cast<long long>(input)) + ":v]crop=" + str(plan.shot_width) + ":" +
         str(plan.window_height) + ":0:" + str(top) + look + ",setsar=1," + scale_crop(plan) +
         kTail + label;
}

// NaN gives 0; any other value is truncated toward zero.
long long truncated(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<long long>(value);
}

}  // namespace

FilterGraph build_filter_graph(const ComposeRequest& req, const ScenePlan& plan, double duration,
                               const std::vector<TimedCue>& cues, std::vector<std::string>& args) {
  // Requires at least one screenshot path.
  const std::string& shot = req.screenshot_paths.front();
  std::vector<Segment> segments;
  // Each segment adds exactly one input, in order, so the current count is the index of the input
  // the next segment gets.
  auto next = [&] { return segments.size(); };

  if (plan.title)
    segments.push_back({shot, window_chain(next(), plan, 0, kCardLook, "[cv]"), "[cv]", 2.4});
  for (int i = 0; i < plan.page_count; ++i) {
    // Pages step evenly down to the bottom: with scroll_range 2000 and 3 pages the tops are 0,
    // 1000 and 2000.
    long long top = plan.page_count > 1
                        ? truncated(i * plan.scroll_range / (plan.page_count - 1))
                        : 0;
    std::string label = "[pg" + str(i) + "]";
    segments.push_back(
        {shot, window_chain(next(), plan, top, "", label), label, plan.page_seconds + kFadeSeconds});
  }
  for (std::size_t i = 0; i < plan.pictures.size(); ++i) {
    std::string label = "[img" + str(static_cast<long long>(i)) + "]";
    segments.push_back({plan.pictures[i],
                        "[" + str(static_cast<long long>(next())) + ":v]" + scale_crop(plan) +
                            kTail + label,
                        label, plan.picture_seconds + kFadeSeconds});
  }
  // The outro card shows the bottom window of the screenshot.
  if (plan.site_text)
    segments.push_back({shot,
                        window_chain(next(), plan, truncated(plan.scroll_range), kCardLook, "[ov]"),
                        "[ov]", 2.9});

  for (const auto& segment : segments) {
    for (const char* a : {"-loop", "1", "-framerate", "30", "-t"}) args.push_back(a);
    args.push_back(fixed_text(segment.seconds, 3));
    args.push_back("-i");
    args.push_back(segment.image);
  }
  const std::size_t audio_input = segments.size();
  args.push_back("-i");
  args.push_back(req.audio_path);

  std::vector<std::string> chains;
  for (const auto& segment : segments) chains.push_back(segment.chain);

  // "[cv]" becomes "cv". This needs a segment; plan_scenes keeps page_count at 2 or more.
  std::string current = segments.front().label.substr(1, segments.front().label.size() - 2);
  double accumulated = segments.front().seconds;
  // Each fade starts 0.4 s before the joined track ends. With a 2.4 s title and two 3.0 s pages:
  // offsets 2.0 and 4.6, and the joined track lasts 7.6 s.
  for (std::size_t k = 1; k < segments.size(); ++k) {
    std::string name = "x" + str(static_cast<long long>(k));
    chains.push_back("[" + current + "]" + segments[k].label +
                     "xfade=transition=fade:duration=0.4:offset=" +
                     fixed_text(accumulated - kFadeSeconds, 3) + "[" + name + "]");
    current = name;
    accumulated += segments[k].seconds - kFadeSeconds;
  }
  chains.push_back("[" + current + "]format=yuv420p[base]");

  FilterGraph result;
  if (plan.title) {
    // Delays the narration 2000 ms on both channels, so it starts after the 2 s intro that
    // plan_scenes gives a title.
    chains.push_back("[" + str(static_cast<long long>(audio_input)) + ":a]adelay=2000|2000[aud]");
    result.audio_map = "[aud]";
  } else {
    result.audio_map = str(static_cast<long long>(audio_input)) + ":a";
  }

  std::string overlays;
  for (const auto& filter : build_overlays(plan, duration, cues, req))
    overlays += (overlays.empty() ? "" : ",") + filter;
  // With no overlays, "null" passes the track through, so [outv] still exists.
  chains.push_back("[base]" + (overlays.empty() ? std::string("null") : overlays) + "[outv]");

  for (std::size_t i = 0; i < chains.size(); ++i) result.graph += (i ? ";" : "") + chains[i];
  return result;
}

}  // namespace lf
