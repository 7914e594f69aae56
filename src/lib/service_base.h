// The base address of the maker's script service that the shell hands to the page.
#pragma once

#include <string>

namespace lf {

// LUMAFRAME_SERVICE_URL when set and not empty, else the compiled-in default; no trailing '/'.
std::string service_base_url();

}  // namespace lf
