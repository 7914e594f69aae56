#include "commands/capture/glyph_coverage.h"

#include "commands/capture/drawtext_shaping.h"
#include "commands/capture/overlay_text.h"
#include "platform/diagnostics.h"
#include "platform/text_units.h"

#include <algorithm>
#include <cstdio>

namespace lf {

namespace {

// Line breaks and tabs are layout, not glyphs: drawtext never draws them.
bool is_layout(char32_t c) { return c == U'\t' || is_drawtext_newline(c); }

bool any_has(const std::vector<FontFile>& fonts, char32_t c) {
  for (const auto& font : fonts)
    if (font.face->has_glyph(c)) return true;
  return false;
}

}  // namespace

std::optional<FontChoice> choose_font(FontBook& book, std::string_view text) {
  const std::u32string chars = code_points(text);
  std::size_t drawable = 0;
  for (char32_t c : chars) drawable += !is_layout(c);
  std::vector<FontFile> readable;
  std::size_t best = 0, best_count = 0;
  for (const auto& file : installed_fonts_for_text(text)) {
    if (!readable.empty() && best_count == drawable) break;
    FontFace* face = book.face(file);
    if (!face) continue;
    std::size_t count = 0;
    for (char32_t c : chars)
      if (!is_layout(c) && face->has_glyph(c)) ++count;
    if (readable.empty() || count > best_count) {
      best = readable.size();
      best_count = count;
    }
    readable.push_back({file, filter_font_path(file), face});
  }
  if (readable.empty()) {
    // No listed font on disk: font_for_text writes its warning. Fonts there but unreadable:
    // the same warning, naming the file.
    if (auto unreadable = font_for_text(text))
      log_line("[Lumaframe] WARNING: no font for this script on disk, skipping overlay: " +
               *unreadable);
    return std::nullopt;
  }

  FontChoice choice;
  choice.fonts.push_back(readable[best]);
  const FontFace& main = *readable[best].face;
  // Then, in list order, each font that has a glyph the first one lacks.
  for (std::size_t i = 0; i < readable.size(); ++i) {
    const FontFace& other = *readable[i].face;
    auto adds = [&](char32_t c) {
      return !is_layout(c) && !main.has_glyph(c) && other.has_glyph(c);
    };
    if (i != best && std::any_of(chars.begin(), chars.end(), adds))
      choice.fonts.push_back(readable[i]);
  }

  // A left-out character takes a space beside it along, so no gap of two spaces stays.
  std::u32string& kept = choice.text;
  bool dropped = false;
  for (char32_t c : chars) {
    if (!is_layout(c) && !any_has(choice.fonts, c)) {
      if (choice.left_out.find(c) == std::u32string::npos) choice.left_out += c;
      dropped = true;
      continue;
    }
    if (dropped && c == U' ' && (kept.empty() || kept.back() == U' ')) continue;
    if (c != U' ') dropped = false;
    kept += c;
  }
  if (dropped)
    while (!kept.empty() && kept.back() == U' ') kept.pop_back();
  choice.never_shaped = !shaping_may_change(kept);
  return choice;
}

std::string code_point_list(std::u32string_view chars) {
  std::string out;
  for (char32_t c : chars) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
    out += (out.empty() ? "" : " ") + std::string(hex);
  }
  return out;
}

}  // namespace lf
