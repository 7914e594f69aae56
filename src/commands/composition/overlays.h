// The text overlays of the video: the title on the intro card, the site caption, the subtitles
// and the site name on the outro card. Each is one ffmpeg drawtext filter, or, for a text that
// needs several fonts, a drawtext for its box and one for each run of text in one font.
#pragma once

#include "commands/capture/text_fit.h"
#include "commands/composition/cues.h"
#include "commands/composition/scene_plan.h"
#include "commands/composition/subtitle_colors.h"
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
// What drawtext shows of `text` once escaped: '\' as '/', ''' as '’', without '"', CR and NUL.
std::string shown_text(std::string_view text);
// `text` ready to stand between the quotes of a drawtext text option.
std::string escape_drawtext(std::string_view text);
// Every ',' preceded by a backslash.
std::string escape_filter_commas(std::string_view text);

}  // namespace lf
