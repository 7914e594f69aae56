// The temporary and output folders the page asks for.
#pragma once

#include <string>

namespace lf {

std::string get_temp_dir();
std::string get_output_dir();

}  // namespace lf
