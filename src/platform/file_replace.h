// Putting a finished file at a path whole or not at all.
#pragma once

#include <filesystem>

namespace lf {

// Copies `from` to a fresh temporary name in the folder of `to`, flushes it to the disk and
// renames it onto `to` (a file already there is replaced only then). On failure nothing new is
// left in that folder and whatever was at `to` is untouched; throws Failure with the system's
// reason ("No space left on device", "Is a directory", ...).
void replace_file_with_copy(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace lf
