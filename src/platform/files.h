// File-system helpers shared by the commands.
#pragma once

#include "platform/leftovers.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace lf {

namespace fs = std::filesystem;

// The system temporary folder (honours TMPDIR), shared by every user of the machine.
fs::path system_temp_dir();
// Lumaframe's temporary folder: `lumaframe-<uid>` in the system temporary folder, created 0700
// and used only while it is a real folder (not a link) of this user that no one else can reach;
// otherwise a fresh private folder made with mkdtemp (said once on standard error), marked with
// this process's id. Every temporary file of the program lives under it.
fs::path temp_dir();
// Removes the fallback private folders (`lumaframe-<uid>-XXXXXX`) of runs that have ended: each
// holds a mark naming the process that made it; one without a mark is left alone.
void remove_ended_fallback_folders();
// Removes the fallback private folders this process made (at the program's end).
void remove_own_fallback_folders();
// `lumaframe_shots` under the temporary folder (not created here: see make_real_folder).
fs::path shots_dir();
// Creates `folder` with its parents; a link found at its own name is removed first, so what
// stands there afterwards is a real folder. The error is the system's.
std::error_code make_real_folder(const fs::path& folder);
// Clears the name a child process is about to write (a link is removed itself, never followed),
// so the child creates a fresh file of ours there.
void clear_output_path(const fs::path& path);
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
// The fresh file write_file_bytes and replace_file_with_copy fill beside their target before
// renaming it into place (".lumaframe-<pid>-<n>.part"); a killed run leaves it behind.
inline constexpr PidName partial_write_name{".lumaframe-", "-", true};
// Writes a file whole or not at all: the bytes go to a fresh file beside it (never through a
// link), which then replaces whatever was at the path. Throws Failure with the system's error
// text (e.g. "No space left on device"); nothing is left behind then.
void write_file_bytes(const fs::path& path, std::string_view bytes);
// Copies `from` beside `to`, flushes the copy to the disk and renames it onto `to`: the file
// arrives whole or not at all, as write_file_bytes. Throws Failure with the system's reason ("No
// space left on device", "Is a directory", ...); whatever was at `to` is then untouched.
void replace_file_with_copy(const fs::path& from, const fs::path& to);

}  // namespace lf
