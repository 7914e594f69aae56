// File-system helpers shared by the commands.
#pragma once

#include <filesystem>
#include <string>

namespace lf {

namespace fs = std::filesystem;

// The system temporary folder (honours TMPDIR).
fs::path temp_dir();
// `lumaframe_shots` under the temporary folder (not created here).
fs::path shots_dir();
// A path as UTF-8 text; bytes that are not valid UTF-8 become U+FFFD.
std::string path_text(const fs::path& path);
// This process's id in decimal.
std::string process_id_text();
// The whole file as bytes; throws Failure with the system's error text (e.g. "No such file or
// directory") when it cannot be read.
std::string read_file_bytes(const fs::path& path);
// Appends the base64 text of the whole file to `out`, reading it in pieces so the file's bytes
// are never held whole; throws Failure like read_file_bytes.
void append_file_base64(const fs::path& path, std::string& out);
// Writes (creates or truncates) a file; throws Failure with the system's error text.
void write_file_bytes(const fs::path& path, std::string_view bytes);

}  // namespace lf
