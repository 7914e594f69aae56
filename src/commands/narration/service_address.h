// Where the maker's script service lives. The page's sign-in calls use the same base.
#pragma once

#include <string>
#include <string_view>

namespace lf {

inline constexpr std::string_view DEFAULT_SCRIPT_SERVICE_URL = "https://api.lumaframe.app";

// LUMAFRAME_SERVICE_URL when set and not empty (tests and self-hosting point it elsewhere),
// otherwise the default; never ends in '/'.
std::string script_service_base_url();

}  // namespace lf
