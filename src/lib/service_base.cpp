#include "lib/service_base.h"

#include "lib/app_config.h"

#include <cstdlib>

namespace lf {

std::string service_base_url() {
  const char* env = std::getenv("LUMAFRAME_SERVICE_URL");
  std::string base = env && *env ? env : app_config::DEFAULT_SERVICE_URL;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace lf
