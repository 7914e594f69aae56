// The scene plan of one video: output size, the screenshot window each page shows, how long
// pages and pictures stay, and the optional intro and outro cards.
#pragma once

#include "commands/composition/cues.h"
#include "commands/surface/records.h"

#include <optional>
#include <string>
#include <vector>

namespace lf {

struct ScenePlan {
  int output_width = 1080;
  int output_height = 1920;
  int ratio_w = 9;
  int ratio_h = 16;
  std::uint32_t shot_width = 1280;
  std::uint32_t shot_height = 4000;
  long long window_height = 2;
  double scroll_range = 0;
  int page_count = 2;
  std::vector<std::string> pictures;
  double page_seconds = 0;
  double picture_seconds = 0;
  std::optional<std::string> title;
  double intro_seconds = 0;
  std::optional<std::string> site_text;
  double outro_seconds = 0;
};

// Settles the plan and writes the "[scenes]" line.
ScenePlan plan_scenes(const ComposeRequest& req, double duration,
                      const std::vector<TimedCue>& cues);
// The paths that name an existing file or folder, in order.
std::vector<std::string> existing_paths(const std::vector<std::string>& paths);
// The short site name shown in the video, in its drawn form (drawn_form): no scheme, no "www.",
// no trailing '/', at most 48 characters.
std::string site_label(std::string_view url);

}  // namespace lf
