// Interfaces of neighbouring capture pieces that are built elsewhere and not merged here yet.
// Temporary: replaced by their own headers once they land.
#pragma once

#include "commands/surface/records.h"
#include "platform/runtime.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::optional<ImageSize> png_size(const std::filesystem::path& path);

std::optional<std::string> font_for_text(std::string_view text);
std::string escape_drawtext_short(std::string_view text);

Task<std::vector<std::string>> cdp_capture_full_page(std::filesystem::path profile_dir,
                                                     std::string url,
                                                     std::filesystem::path output_path,
                                                     std::string lang, std::uint32_t width,
                                                     std::uint32_t height);

}  // namespace lf
