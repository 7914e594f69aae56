// The encoder's inputs and filter graph: the segments of the picture track joined by
// cross-fades, the delayed narration and the text overlays.
#pragma once

#include "commands/composition/cues.h"
#include "commands/composition/scene_plan.h"
#include "commands/surface/records.h"

#include <string>
#include <vector>

namespace lf {

struct FilterGraph {
  std::string graph;      // the -filter_complex text
  std::string audio_map;  // "[aud]", or the audio input's index followed by ":a"
};

// Appends the inputs ("-loop 1 ... -i image" per segment, then "-i audio") to `args` and gives
// the graph.
FilterGraph build_filter_graph(const ComposeRequest& req, const ScenePlan& plan, double duration,
                               const std::vector<TimedCue>& cues, std::vector<std::string>& args);

}  // namespace lf
