#include "commands/composition/glyph_coverage.h"

#include "commands/capture/overlay_text.h"
#include "commands/composition/text_units.h"
#include "platform/diagnostics.h"

namespace lf {

namespace {

// Line breaks and tabs are layout, not glyphs: drawtext never draws them.
bool is_layout(char32_t c) { return c == U'\t' || is_drawtext_newline(c); }

}  // namespace

std::optional<FontChoice> choose_font(FontBook& book, std::string_view text) {
  const std::u32string chars = code_points(text);
  std::size_t drawable = 0;
  for (char32_t c : chars) drawable += !is_layout(c);
  std::optional<FontChoice> best;
  std::size_t best_count = 0;
  for (const auto& file : installed_fonts_for_text(text)) {
    if (best && best_count == drawable) break;
    FontFace* face = book.face(file);
    if (!face) continue;
    std::size_t count = 0;
    for (char32_t c : chars)
      if (!is_layout(c) && face->has_glyph(c)) ++count;
    if (best && count <= best_count) continue;
    best = FontChoice{file, filter_font_path(file), face, {}};
    best_count = count;
  }
  if (!best) {
    // No listed font on disk: font_for_text writes its warning. Fonts there but unreadable:
    // the same warning, naming the file.
    if (auto unreadable = font_for_text(text))
      log_line("[Lumaframe] WARNING: no font for this script on disk, skipping overlay: " +
               *unreadable);
    return std::nullopt;
  }
  // A left-out character takes a space beside it along, so no gap of two spaces stays.
  std::u32string& kept = best->text;
  bool dropped = false;
  for (char32_t c : chars) {
    if (!is_layout(c) && !best->face->has_glyph(c)) {
      dropped = true;
      continue;
    }
    if (dropped && c == U' ' && (kept.empty() || kept.back() == U' ')) continue;
    if (c != U' ') dropped = false;
    kept += c;
  }
  if (dropped)
    while (!kept.empty() && kept.back() == U' ') kept.pop_back();
  return best;
}

}  // namespace lf
