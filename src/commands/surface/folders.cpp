#include "commands/surface/folders.h"

#include "platform/files.h"
#include "platform/utf8.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

namespace lf {

namespace {

// Creates the folder and proves it writable with a two-byte test file, removed again.
bool usable_output_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return false;
  fs::path probe = folder / ".lmf-write-test";
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "ok";
    out.flush();
    if (!out) return false;
  }
  fs::remove(probe, ec);
  return true;
}

std::string folder_text(fs::path folder) {
  // No trailing separator in the answer.
  std::string text = path_text(folder);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

std::string get_temp_dir() { return path_text(temp_dir()); }

std::string get_output_dir() {
  std::vector<fs::path> candidates;
  // The user's own folder counts only when HOME is set to valid UTF-8 text.
  const char* home = std::getenv("HOME");
  if (home && utf8_sanitize(home) == home) candidates.push_back(fs::path(home) / "Videos" / "Lumaframe");
  candidates.push_back(temp_dir() / "Lumaframe");
  for (const auto& candidate : candidates)
    if (usable_output_folder(candidate)) return folder_text(candidate);
  return get_temp_dir();
}

}  // namespace lf
