// A measuring hook, off unless LUMAFRAME_PAINT_PROBE=1: when the page has painted for the first
// time, standard error gets "[paint] {...}" with the wall-clock times (ms since the epoch) of the
// page's start and of that paint, for start-up benchmarks.
#pragma once

#include <webkit2/webkit2.h>

namespace lf {

void install_paint_probe(WebKitUserContentManager* content);

}  // namespace lf
