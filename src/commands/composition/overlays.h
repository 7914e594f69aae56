// The text overlays of the video: the title on the intro card, the site caption, the subtitles
// and the site name on the outro card, each one ffmpeg drawtext filter.
#pragma once

#include "commands/composition/cues.h"
#include "commands/composition/scene_plan.h"
#include "commands/composition/subtitle_colors.h"
#include "commands/composition/text_fit.h"
#include "commands/surface/records.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

// The drawtext filters, in drawing order.
std::vector<std::string> build_overlays(const ScenePlan& plan, double duration,
                                        const std::vector<TimedCue>& cues,
                                        const ComposeRequest& req);
enum class OverlayKind { title, caption, subtitle, outro };
// How an overlay of the kind draws its text in a video `output_width` wide, when the text fits.
OverlayStyle overlay_style(OverlayKind kind, int output_width);
// `text` broken into lines of at most `columns` columns (CJK and wider count 2), joined by "\n".
std::string wrap_columns(std::string_view text, std::size_t columns);
// `text` ready to stand between the quotes of a drawtext text option.
std::string escape_drawtext(std::string_view text);
// Every ',' preceded by a backslash.
std::string escape_filter_commas(std::string_view text);

}  // namespace lf
