/*
 * Turns a compose request into the ScenePlan that build_filter_graph and build_overlays read:
 * output size from the aspect ratio, the screenshot's size from its PNG header, the screenshot
 * window matching the output shape and how far the pages scroll, how long pages and pictures stay,
 * and whether the title intro and site outro cards appear. Anything unreadable keeps the ScenePlan
 * defaults, so planning never fails.
 */
#include "commands/composition/scene_plan.h"

#include "commands/capture/png_size.h"
#include "commands/composition/number_text.h"
#include "platform/diagnostics.h"
#include "platform/text_units.h"
#include "platform/unicode_text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

namespace lf {

namespace {

// Only `text` is lowered, so `prefix` must be given in lower case.
bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(text[i]);
    if (std::tolower(a) != static_cast<unsigned char>(prefix[i])) return false;
  }
  return true;
}

// Truncates toward zero into the 64-bit range (NaN gives 0).
long long saturating_integer(double value) {
  if (std::isnan(value)) return 0;
  // At or beyond ±2^63 the cast would be undefined, so the limits are returned instead.
  if (value >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
  if (value <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
  return static_cast<long long>(value);
}

void set_output_size(ScenePlan& plan, const std::string& aspect) {
  struct Format {
    const char* text;
    int width, height, ratio_w, ratio_h;
  };
  static constexpr Format kFormats[] = {
      {"16:9", 1920, 1080, 16, 9}, {"1:1", 1080, 1080, 1, 1}, {"4:5", 1080, 1350, 4, 5}};
  // Any aspect ratio other than the three listed gives 9:16 portrait.
  Format chosen{"9:16", 1080, 1920, 9, 16};
  for (const auto& f : kFormats)
    if (aspect == f.text) chosen = f;
  plan.output_width = chosen.width;
  plan.output_height = chosen.height;
  plan.ratio_w = chosen.ratio_w;
  plan.ratio_h = chosen.ratio_h;
}

std::optional<std::string> trimmed_present(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto trimmed = trim_text(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace

// The error_code form skips a path that cannot be checked instead of throwing.
std::vector<std::string> existing_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> found;
  for (const auto& path : paths) {
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::path(path), ec)) found.push_back(path);
  }
  return found;
}

std::string site_label(std::string_view url) {
  const std::string trimmed = trim_text(url);
  std::string_view rest = trimmed;
  if (rest.size() > 8 && starts_with_ascii_nocase(rest, "https://"))
    rest.remove_prefix(8);
  else if (rest.size() > 7 && starts_with_ascii_nocase(rest, "http://"))
    rest.remove_prefix(7);
  if (rest.size() > 4 && starts_with_ascii_nocase(rest, "www.")) rest.remove_prefix(4);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.empty()) return trimmed;
  // The label is only drawn: its characters are counted as drawn.
  const std::string drawn = drawn_form(rest);
  // 47 characters and the ellipsis make 48.
  if (char_count(drawn) > 48) return first_chars(drawn, 47) + "\u2026";
  return drawn;
}

ScenePlan plan_scenes(const ComposeRequest& req, double duration,
                      const std::vector<TimedCue>& cues) {
  ScenePlan plan;
  plan.pictures = existing_paths(req.site_images);
  // Requires a screenshot path; an unreadable PNG keeps the 1280x4000 defaults.
  if (auto size = png_size(req.screenshot_paths.front())) {
    plan.shot_width = size->width;
    plan.shot_height = size->height;
  }
  set_output_size(plan, req.aspect_ratio);

  const long long max_window = std::max<long long>(plan.shot_height, 2);
  // The window has the output's shape at the screenshot's width: 1280 wide at 9:16 gives 1280·16/9
  // = 2275.5, so 2275 px, kept between 2 and the screenshot's height. A 4000 px screenshot then
  // scrolls 1725 px.
  plan.window_height = std::clamp(
      saturating_integer(static_cast<double>(plan.shot_width) * plan.ratio_h / plan.ratio_w), 2LL,
      max_window);
  plan.scroll_range =
      std::max(static_cast<double>(plan.shot_height) - static_cast<double>(plan.window_height), 0.0);

  // One page per subtitle, or per cue when the request has none, kept to 2–6.
  std::size_t pages = req.subtitles.empty() ? cues.size() : req.subtitles.size();
  plan.page_count = static_cast<int>(std::clamp<std::size_t>(pages, 2, 6));

  const double n = static_cast<double>(plan.pictures.size());
  if (!plan.pictures.empty()) {
    // Pictures share 30 % of the duration, at least 0.5 s each, and pages the other 70 %: 20 s
    // with 2 pictures and 4 pages gives 3 s and 3.5 s. The minimum can push the total past
    // `duration`.
    plan.picture_seconds = std::max(0.3 * duration / n, 0.5);
    plan.page_seconds = 0.7 * duration / plan.page_count;
  } else {
    plan.page_seconds = duration / plan.page_count;
  }

  plan.title = trimmed_present(req.title);
  // 2 s matches the 2000 ms narration delay in the filter graph.
  plan.intro_seconds = plan.title ? 2.0 : 0.0;
  if (auto site = trimmed_present(req.site_url)) plan.site_text = site_label(*site);
  plan.outro_seconds = plan.site_text ? 2.5 : 0.0;

  log_line("[scenes] aspect=" + req.aspect_ratio + " output=" +
           std::to_string(plan.output_width) + "x" + std::to_string(plan.output_height) +
           "  screenshot " + std::to_string(plan.shot_width) + "x" +
           std::to_string(plan.shot_height) + "  window=" + std::to_string(plan.window_height) +
           "px  pages=" + std::to_string(plan.page_count) + " (" +
           fixed_text(plan.page_seconds, 2) + "s each)  site_imgs=" +
           std::to_string(plan.pictures.size()) + " (" + fixed_text(plan.picture_seconds, 2) +
           "s each)  total=" + fixed_text(duration, 2) + "s");
  return plan;
}

}  // namespace lf
