// The file commands: a file as a data: URL, and a path shown in the file manager.
#pragma once

#include "platform/runtime.h"

#include <string>
#include <string_view>

namespace lf {

// "image/png" and friends by the text after the last '.' of the whole path.
std::string mime_type_for_path(std::string_view path);

Task<std::string> read_file_as_data_url(std::string path);
Task<void> open_path(std::string path);

}  // namespace lf
