// Interfaces of neighbouring capture pieces that are built elsewhere and not merged here yet.
// Temporary: replaced by their own headers once they land.
#pragma once

#include "commands/surface/records.h"
#include "platform/runtime.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lf {

struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::optional<PngSize> png_size(const std::filesystem::path& path);

std::optional<std::string> font_for_text(const std::string& text);
std::string escape_drawtext_short(const std::string& text);

struct PageContent {
  std::string title;
  std::string description;
  std::string h1;
  std::vector<std::string> h2s;
  std::vector<std::string> paragraphs;
  Highlights highlights;
  std::vector<std::string> brand_colors;
};
Task<PageContent> fetch_page(std::string url, std::string lang);

Task<std::vector<std::string>> cdp_capture_full_page(std::filesystem::path profile_dir,
                                                     std::string url,
                                                     std::filesystem::path output_path,
                                                     std::string lang, std::uint32_t width,
                                                     std::uint32_t height);

}  // namespace lf
