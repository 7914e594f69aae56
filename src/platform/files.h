// File-system helpers shared by the commands.
#pragma once

#include "platform/leftovers.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/stat.h>

namespace lf {

namespace fs = std::filesystem;

// The system temporary folder (honours TMPDIR), shared by every user of the machine.
fs::path system_temp_dir();
// Lumaframe's temporary folder: `lumaframe-<uid>` in the system temporary folder, created 0700
// and used only while it is a real folder (not a link) of this user that no one else can reach;
// otherwise a fresh private folder made with mkdtemp (said once on standard error). The run holds
// its mark in the folder it uses. Every temporary file of the program lives under it.
fs::path temp_dir();
// Removes what a run made in one of our temporary folders once it is over; answers whether a
// run's mark went with it.
using RunSweep = bool (*)(const fs::path& folder);
// Sweeps the fallback private folders (`lumaframe-<uid>-XXXXXX`) of ours with `sweep`; a folder
// whose run it found over goes too when nothing else is left in it (the output folder's fallback,
// say, keeps it). One without a mark is left alone.
void remove_ended_fallback_folders(RunSweep sweep);
// At the program's end: lets go of the marks of the fallback private folders this process made
// and sweeps them as above.
void remove_own_fallback_folders(RunSweep sweep);
// The folder of screenshots and voice-overs in a temporary folder.
inline constexpr std::string_view shots_folder_name = "lumaframe_shots";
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
// The fresh file write_file_bytes and save_file_copy fill beside their target before renaming
// it into place (".lumaframe-<pid>-<random>.part"; older runs wrote a counter where the random
// part is), held until it has its new name; a killed run leaves it behind, and a later save to
// that folder sweeps it.
inline constexpr PidName partial_write_name{".lumaframe-", "-", true, ".part", S_IFREG};
// Writes a file whole or not at all: the bytes go to a fresh file beside it (never through a
// link), which then replaces whatever was at the path. Throws Failure with the system's error
// text (e.g. "No space left on device"); nothing is left behind then.
void write_file_bytes(const fs::path& path, std::string_view bytes);
// Why no video is saved over a device, a FIFO or a socket.
inline constexpr std::string_view kNotRegularFile = "it is not a regular file";
// Why no video is saved through a link another user made in a sticky world-writable folder.
inline constexpr std::string_view kUntrustedLink =
    "it leads through a link another user made in a shared folder";
// Why no save may go to `path`, known before any work: a link a save would not follow (or
// cannot), or, links followed, something that is neither a regular file nor a folder (a device,
// a FIFO, a socket); empty when a save may try. Nothing is opened.
std::string save_refusal(const fs::path& path);
// Saves a copy of `from` at the user's path `to`. A link there is followed to the file it
// points at (a dangling one is written at its target) where the kernel's protected-links rule
// would let this process follow it. A missing file, or a file the user may write, is put there
// whole or not at all: the copy goes to a fresh file beside it, is flushed to the disk and
// renamed onto it, keeping a replaced file's permission bits and owner. Where the folder takes
// no fresh file (or the owner could not be kept) the file is written where it stands, as a plain
// copy does, but never because the names of fresh files were taken ("File exists"). Partial saves
// of ours that nothing holds any more go first from the folder written into (also when a link
// leads there, where the protected-links rule lets this process follow it). Throws Failure
// with the system's reason ("No space left on device", "Permission denied" for a file the user
// may not write, "Is a directory", ...), kNotRegularFile or kUntrustedLink. Whatever was there
// is then untouched, unless a write where the file stands failed midway (an I/O error: a full
// disk is found before any byte is written).
void save_file_copy(const fs::path& from, const fs::path& to);

}  // namespace lf
