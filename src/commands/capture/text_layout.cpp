#include "commands/capture/text_layout.h"

#include "commands/capture/drawtext_shaping.h"
#include "platform/text_units.h"
#include "platform/unicode_text.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace lf {

namespace {

constexpr int kLineBreak = -1;
constexpr int kSpace = -2;  // white space: takes the font of the run around it

std::optional<int> first_with(const std::vector<FontFile>& fonts, char32_t c) {
  for (std::size_t i = 0; i < fonts.size(); ++i)
    if (fonts[i].face->has_glyph(c)) return static_cast<int>(i);
  return std::nullopt;
}

bool is_space(char32_t c) { return c == U'\t' || is_white_space(c); }

// The white space that ffmpeg's option parser drops from both ends of a text option (line
// breaks never stand there in a fitted text).
constexpr std::u32string_view kOptionSpaces = U" \t";

std::u32string without_option_spaces(std::u32string_view text) {
  const std::size_t first = text.find_first_not_of(kOptionSpaces);
  if (first == std::u32string_view::npos) return {};
  return std::u32string(text.substr(first, text.find_last_not_of(kOptionSpaces) + 1 - first));
}

// The font that draws each drawn character (kLineBreak for line breaks). A character no font
// has in its drawn form is drawn in its plain form by a font that has that.
std::vector<int> fonts_of(const std::vector<FontFile>& fonts, ShapedText& shaped) {
  std::u32string& drawn = shaped.drawn;
  std::vector<int> font_of(drawn.size(), kLineBreak);
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    if (is_drawtext_newline(drawn[i])) continue;
    if (is_space(drawn[i])) {
      font_of[i] = kSpace;
      continue;
    }
    auto font = first_with(fonts, drawn[i]);
    if (!font && (font = first_with(fonts, shaped.source[i]))) drawn[i] = shaped.source[i];
    font_of[i] = font.value_or(0);
  }
  // White space between two stretches of one font joins them when that font has it; else the
  // main font draws it, or one beside it.
  for (std::size_t start = 0; start < drawn.size();) {
    if (font_of[start] != kSpace) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < drawn.size() && font_of[end] == kSpace) ++end;
    const int left = start > 0 ? font_of[start - 1] : kLineBreak;
    const int right = end < drawn.size() ? font_of[end] : kLineBreak;
    auto draws_all = [&](int font) {
      if (font < 0) return false;
      for (std::size_t i = start; i < end; ++i)
        if (drawn[i] != U'\t' && !fonts[font].face->has_glyph(drawn[i])) return false;
      return true;
    };
    int chosen = 0;
    for (int candidate : {left == right ? left : kLineBreak, 0, left, right})
      if (draws_all(candidate)) {
        chosen = candidate;
        break;
      }
    std::fill(font_of.begin() + static_cast<std::ptrdiff_t>(start),
              font_of.begin() + static_cast<std::ptrdiff_t>(end), chosen);
    start = end;
  }
  return font_of;
}

// `text` as drawtext is to be given it: unshaped when its own shaping would change it.
DrawnText drawn_piece(const std::u32string& text, const FontFile& font, int x, int y) {
  DrawnText piece;
  for (char32_t c : text) append_utf8(piece.text, c);
  piece.in_drawing_order = shaping_may_change(text) && shape_like_drawtext(text).drawn != text;
  piece.font = font.filter_path;
  piece.x = x;
  piece.y = y;
  return piece;
}

struct Run {
  int font = 0;
  std::u32string text;
  TextBlock block;
};

TextLayout lay_out(const FontChoice& choice, std::u32string_view text, int size, int spacing,
                   bool with_pieces) {
  const bool reshaped = !choice.never_shaped && shaping_may_change(text);
  if (!reshaped && choice.fonts.size() == 1 && text.find_first_of(kOptionSpaces) != 0 &&
      text.find_last_of(kOptionSpaces) + 1 != text.size()) {
    // The common case, quickly: one font draws the text as it stands.
    TextLayout layout;
    layout.block = choice.fonts.front().face->measure(text, size, spacing);
    if (with_pieces)
      layout.pieces.push_back(drawn_piece(std::u32string(text), choice.fonts.front(), 0, 0));
    return layout;
  }
  ShapedText shaped = reshaped ? shape_like_drawtext(text)
                               : ShapedText{std::u32string(text), std::u32string(text)};
  const std::vector<int> font_of = fonts_of(choice.fonts, shaped);
  const std::u32string& drawn = shaped.drawn;

  TextLayout layout;
  int only = kLineBreak;
  bool one_font = true;
  for (int font : font_of) {
    if (font == kLineBreak) continue;
    if (only == kLineBreak) only = font;
    one_font = one_font && font == only;
  }
  if (one_font) {
    // Reordered, a line may end in a space that the option parser then drops.
    const std::u32string whole = without_option_spaces(drawn);
    const FontFile& font = choice.fonts[static_cast<std::size_t>(std::max(only, 0))];
    layout.block = font.face->measure(whole, size, spacing);
    if (with_pieces) layout.pieces.push_back(drawn_piece(whole, font, 0, 0));
    return layout;
  }

  std::vector<std::vector<Run>> lines(1);
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    if (font_of[i] == kLineBreak) {
      lines.emplace_back();
      continue;
    }
    auto& line = lines.back();
    if (line.empty() || line.back().font != font_of[i]) line.push_back({font_of[i], {}, {}});
    line.back().text += drawn[i];
  }
  // One line height for all lines, from the highest and lowest glyph of any run.
  int top = INT_MIN, bottom = INT_MAX;
  for (auto& line : lines)
    for (auto& run : line) {
      const FontFile& font = choice.fonts[static_cast<std::size_t>(run.font)];
      run.block = font.face->measure(run.text, size, 0);
      top = std::max(top, run.block.ascent);
      bottom = std::min(bottom, run.block.ascent - run.block.line_height);
    }
  const int line_height = top - bottom;
  layout.in_runs = true;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    int x = 0;
    const int baseline = static_cast<int>(k) * (line_height + spacing) + top;
    for (const auto& run : lines[k]) {
      // The option parser drops spaces at the ends of a run's text: the run is drawn without
      // them, that much further right (kerning with them included).
      const std::size_t lead = run.text.find_first_not_of(kOptionSpaces);
      if (with_pieces && lead != std::u32string::npos) {
        const FontFile& font = choice.fonts[static_cast<std::size_t>(run.font)];
        const std::u32string rest = run.text.substr(lead);
        const int shift = run.block.width - font.face->measure(rest, size, 0).width;
        const std::u32string inked = without_option_spaces(rest);
        const int ascent = font.face->measure(inked, size, 0).ascent;
        layout.pieces.push_back(drawn_piece(inked, font, x + shift, baseline - ascent));
      }
      x += run.block.width;
    }
    layout.block.width = std::max(layout.block.width, x);
  }
  const int lines_count = static_cast<int>(lines.size());
  layout.block.height = (lines_count - 1) * (line_height + spacing) + line_height;
  layout.block.line_height = line_height;
  layout.block.ascent = top;
  return layout;
}

}  // namespace

TextBlock measure_text(const FontChoice& fonts, std::u32string_view text, int pixel_size,
                       int line_spacing) {
  return lay_out(fonts, text, pixel_size, line_spacing, false).block;
}

TextLayout lay_out_text(const FontChoice& fonts, std::u32string_view text, int pixel_size,
                        int line_spacing) {
  return lay_out(fonts, text, pixel_size, line_spacing, true);
}

BoxPiece box_piece(const FontChoice& fonts, int pixel_size, const TextBlock& block, int border) {
  const FontFile& font = fonts.fonts.front();
  const int width = (block.width + 2 * border + 1) / 2 * 2;
  const int height = block.height + 2 * border;
  const int half = width / 2;
  const int breaks = font.face->measure(U"\f", pixel_size, 0).height;
  return {font.filter_path, half, height - 2 * half - breaks, half - border, half - border};
}

}  // namespace lf
