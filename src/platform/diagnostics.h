// Diagnostics on standard error: each call writes whole lines in one write, so lines from
// concurrent tasks never interleave.
#pragma once

#include <string_view>

namespace lf {

// Writes `line` followed by a line feed.
void log_line(std::string_view line);

}  // namespace lf
