// Opening the page's new-window links in the desktop's default handler.
#pragma once

#include <string>

namespace lf {

// True for the address kinds the page may hand to the desktop: http, https, mailto and tel.
bool is_openable_link(const std::string& url);

// Opens `url` with the default handler when it is openable; failures are dropped.
void open_link(const std::string& url);

}  // namespace lf
