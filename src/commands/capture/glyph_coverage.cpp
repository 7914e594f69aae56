#include "commands/capture/glyph_coverage.h"

#include "commands/capture/drawtext_shaping.h"
#include "commands/capture/overlay_text.h"
#include "platform/diagnostics.h"
#include "platform/text_units.h"
#include "platform/unicode_text.h"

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

// `chars` without each character (grapheme cluster) that holds a code point no font draws, and
// those code points added to `left_out`, each once: half a joined emoji or keycap would draw as
// stray blanks or the wrong sign. A left-out one takes a space beside it along, so no gap of two
// spaces stays.
template <class Drawn>
std::u32string without_undrawn(const std::u32string& chars, Drawn drawn,
                               std::u32string& left_out) {
  std::u32string kept;
  bool dropped = false;
  for (std::u32string_view cluster : grapheme_clusters(chars)) {
    if (!std::all_of(cluster.begin(), cluster.end(), drawn)) {
      for (char32_t c : cluster)
        if (left_out.find(c) == std::u32string::npos) left_out += c;
      dropped = true;
      continue;
    }
    for (char32_t c : cluster) {
      if (dropped && c == U' ' && (kept.empty() || kept.back() == U' ')) continue;
      if (c != U' ') dropped = false;
      kept += c;
    }
  }
  if (dropped)
    while (!kept.empty() && kept.back() == U' ') kept.pop_back();
  return kept;
}

}  // namespace

std::optional<FontChoice> choose_font(FontBook& book, std::string_view text) {
  const std::u32string chars = code_points(text);
  auto draws_all = [&](const FontFace& face) {
    return std::all_of(chars.begin(), chars.end(),
                       [&](char32_t c) { return is_layout(c) || face.has_glyph(c); });
  };
  std::vector<FontFile> readable;
  for (const auto& file : installed_fonts_for_text(text)) {
    FontFace* face = book.face(file);
    if (!face) continue;
    readable.push_back({file, filter_font_path(file), face});
    // One font that draws every character is all the text needs.
    if (draws_all(*face)) {
      readable = {readable.back()};
      break;
    }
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
  auto drawn = [&](char32_t c) { return is_layout(c) || any_has(readable, c); };
  std::u32string& kept = choice.text;
  if (std::all_of(chars.begin(), chars.end(), drawn))
    kept = chars;
  else
    kept = without_undrawn(chars, drawn, choice.left_out);
  choice.never_shaped = !shaping_may_change(kept);

  // The font with glyphs for the most kept characters (a tie goes to the earlier), then, in list
  // order, each font that has a glyph it lacks.
  auto count = [&](const FontFace& face) {
    return std::count_if(kept.begin(), kept.end(),
                         [&](char32_t c) { return !is_layout(c) && face.has_glyph(c); });
  };
  std::size_t best = 0;
  auto best_count = count(*readable[0].face);
  for (std::size_t i = 1; i < readable.size(); ++i)
    if (const auto n = count(*readable[i].face); n > best_count) {
      best = i;
      best_count = n;
    }
  choice.fonts.push_back(readable[best]);
  const FontFace& main = *readable[best].face;
  for (std::size_t i = 0; i < readable.size(); ++i) {
    const FontFace& other = *readable[i].face;
    auto adds = [&](char32_t c) {
      return !is_layout(c) && !main.has_glyph(c) && other.has_glyph(c);
    };
    if (i != best && std::any_of(kept.begin(), kept.end(), adds))
      choice.fonts.push_back(readable[i]);
  }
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
