#include "lib/links.h"

#include <gio/gio.h>

namespace lf {

bool is_openable_link(const std::string& url) {
  for (const char* prefix : {"http://", "https://", "mailto:", "tel:"})
    if (url.rfind(prefix, 0) == 0) return true;
  return false;
}

void open_link(const std::string& url) {
  // Checked here too: the message channel is reachable from any script in the page.
  if (!is_openable_link(url)) return;
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error) && error)
    g_error_free(error);
}

}  // namespace lf
