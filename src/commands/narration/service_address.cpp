/*
 * Resolves the script service base from LUMAFRAME_SERVICE_URL or the default, stripping trailing
 * slashes, so "x//" becomes "x".
 */
#include "commands/narration/service_address.h"

#include <cstdlib>

namespace lf {

std::string script_service_base_url() {
  const char* configured = std::getenv("LUMAFRAME_SERVICE_URL");
  std::string base = configured && *configured ? configured : std::string(DEFAULT_SCRIPT_SERVICE_URL);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace lf
