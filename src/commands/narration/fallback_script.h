// The script written without any AI: a fixed per-language table filled with the page's first
// lines and its highlights.
#pragma once

#include "commands/narration/script_parts.h"
#include "commands/surface/records.h"

#include <array>
#include <string>
#include <string_view>

namespace lf {

// One language's texts. The tokens "{title}", "{features}" and "{facts}" are replaced as plain
// text.
struct FallbackTexts {
  std::string_view lang;
  std::string_view tool_word;  // "this tool", where the page offers no title or features
  std::string_view hook;       // with "{title}"
  std::string_view problem;
  std::string_view product;  // with "{title}" and "{features}"
  std::string_view proof;    // with "{facts}"
  std::string_view cta;
};

extern const std::array<FallbackTexts, 8> FALLBACK_TABLE;

// Never fails; an unknown `lang` (anything but the eight lower-case codes) gets English.
ScriptParts fallback_script(std::string_view content, const Highlights& highlights,
                            std::string_view lang);

}  // namespace lf
