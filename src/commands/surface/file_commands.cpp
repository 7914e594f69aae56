#include "commands/surface/file_commands.h"

#include "platform/base64.h"
#include "platform/diagnostics.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/nul_refusal.h"
#include "platform/process.h"

#include <gio/gio.h>

#include <array>
#include <sys/stat.h>

namespace lf {

namespace {

struct MimeEntry {
  const char* extension;
  const char* type;
};

constexpr std::array<MimeEntry, 9> kMimeTypes = {{
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"mp4", "video/mp4"},
    {"m4a", "audio/mp4"},
    {"wav", "audio/wav"},
    {"mp3", "audio/mpeg"},
}};

enum class PathKind { missing, folder, file };

PathKind kind_of(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return PathKind::missing;
  return S_ISDIR(st.st_mode) ? PathKind::folder : PathKind::file;
}

// Asks the desktop's file manager over D-Bus to show `uri`: ShowItems selects a file,
// ShowFolders opens a folder. False when no file manager answers.
bool show_in_file_manager(const std::string& uri, bool select_item) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  const char* uris[] = {uri.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", select_item ? "ShowItems" : "ShowFolders",
      g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

// The path without its last component. A trailing "/" ends no component, so the parent of
// "videos/nodir/" is "videos", as it is for "videos/nodir".
fs::path parent_of(const std::string& path) {
  std::string_view text = path;
  while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
  return fs::path(text).parent_path();
}

std::string file_uri(const std::string& path) {
  std::string absolute = fs::absolute(path).string();
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
  if (!uri) return {};
  std::string text = uri;
  g_free(uri);
  return text;
}

}  // namespace

std::string mime_type_for_path(std::string_view path) {
  size_t dot = path.rfind('.');
  std::string extension(dot == std::string_view::npos ? path : path.substr(dot + 1));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& entry : kMimeTypes)
    if (extension == entry.extension) return entry.type;
  return "application/octet-stream";
}

// Reads and encodes a file into "data:{type};base64,{text}", leaving room for the two quotes the
// answer adds.
std::string data_url_of_file(const std::string& path) {
  if (holds_nul(path)) throw Failure("read " + path + ": " + std::string(kPathHoldsNul));
  std::string url = "data:" + mime_type_for_path(path) + ";base64,";
  try {
    append_file_base64(path, url);
  } catch (const Failure& f) {
    throw Failure("read " + path + ": " + f.text());
  }
  url.reserve(url.size() + 2);
  return url;
}

Task<std::string> read_file_as_data_url(std::string path) {
  auto read = [path] { return data_url_of_file(path); };
  co_return co_await run_blocking(std::move(read));
}

Task<void> open_path(std::string path) {
  // No file-system path holds a NUL, so none is found (a cut text could name a real folder).
  if (holds_nul(path)) throw Failure(path + ": path not found");
  // The path is handed over as a file URI or as one argument, never through a shell.
  std::string target;
  bool select_item = false;
  switch (kind_of(path)) {
    case PathKind::folder:
      target = path;
      break;
    case PathKind::file:
      target = path;
      select_item = true;
      break;
    case PathKind::missing: {
      const fs::path parent = parent_of(path);
      const PathKind parent_kind = kind_of(parent.string());
      if (parent.empty() || parent_kind == PathKind::missing)
        throw Failure(path + ": path not found");
      target = parent.string();
      // "a.txt/b" names nothing, but its parent is a file: show that file in its folder rather
      // than open it in its own application.
      select_item = parent_kind == PathKind::file;
      break;
    }
  }
  std::string uri = file_uri(target);
  auto show = [uri, select_item] { return show_in_file_manager(uri, select_item); };
  bool shown = false;
  if (!uri.empty()) shown = co_await run_blocking(std::move(show));
  if (!shown) {
    std::string folder = select_item ? fs::path(target).parent_path().string() : target;
    if (folder.empty()) folder = ".";
    ProcessOptions options;
    options.output = Output::inherit;
    options.time_limit = std::chrono::seconds(30);
    // Whether xdg-open could start or not, the answer stays null.
    std::vector<std::string> args{fs::absolute(folder).string()};
    co_await run_process("xdg-open", std::move(args), options);
  }
}

}  // namespace lf
