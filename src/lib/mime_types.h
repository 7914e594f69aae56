// The content type the page's files are served with, chosen by the file name's extension.
#pragma once

#include <string_view>

namespace lf {

// E.g. "text/html; charset=utf-8" for "index.html"; "application/octet-stream" when unknown.
std::string_view mime_type_for(std::string_view path);

}  // namespace lf
