#include "commands/composition/text_fit.h"

#include "commands/composition/overlays.h"
#include "commands/composition/text_units.h"
#include "platform/unicode_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lf {

namespace {

constexpr double kSmallestShare = 0.4;  // of the specified font size
constexpr double kSizeStep = 0.9;

std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

std::size_t columns_of(std::u32string_view text) {
  std::size_t n = 0;
  for (char32_t c : text) n += c >= 0x2E81 ? 2 : 1;
  return n;
}

// A line may end after these inside a word too long for one line (addresses, paths).
bool breaks_after(char32_t c) {
  return std::u32string_view(U"/.-_?&=,;:!+|@#~)]}\u3001\u3002\uFF0C\uFF0E").find(c) !=
         std::u32string_view::npos;
}

struct Wrapper {
  FontFace& font;
  int size;
  int width;                            // the widest a line may be
  std::size_t columns;                  // the most columns a line may take
  std::size_t max_lines;                // lines past this are not needed

  bool fits(std::u32string_view line) const {
    return columns_of(line) <= columns && font.measure(line, size, 0).width <= width;
  }

  // `word` cut into pieces that each fit a line; no more than max_lines + 1 of them.
  std::vector<std::u32string> pieces(std::u32string_view word) const {
    std::vector<std::u32string> out;
    while (!word.empty() && out.size() <= max_lines) {
      if (fits(word)) {
        out.emplace_back(word);
        break;
      }
      std::size_t end = 1;
      while (end < word.size() && fits(word.substr(0, end + 1))) ++end;
      std::size_t cut = end;
      for (std::size_t k = end; k > end / 2 && k > 1; --k)
        if (breaks_after(word[k - 1])) {
          cut = k;
          break;
        }
      out.emplace_back(word.substr(0, cut));
      word.remove_prefix(cut);
    }
    return out;
  }

  // The lines of `text`, at most max_lines + 1 of them (one more tells that the text goes on).
  std::vector<std::u32string> lines(std::u32string_view text) const {
    std::vector<std::u32string> out;
    std::u32string line;
    auto place = [&](const std::u32string& piece) {
      if (!line.empty()) {
        std::u32string joined = line + U' ' + piece;
        if (fits(joined)) {
          line = std::move(joined);
          return;
        }
        out.push_back(std::move(line));
      }
      line = piece;
    };
    std::size_t i = 0;
    while (i < text.size() && out.size() <= max_lines) {
      while (i < text.size() && is_white_space(text[i])) ++i;
      std::size_t start = i;
      while (i < text.size() && !is_white_space(text[i])) ++i;
      if (i > start)
        for (const auto& piece : pieces(text.substr(start, i - start))) place(piece);
    }
    if (!line.empty()) out.push_back(std::move(line));
    return out;
  }
};

std::u32string joined(const std::vector<std::u32string>& lines) {
  std::u32string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += U'\n';
    out += lines[i];
  }
  return out;
}

int scaled(int value, int size, int specified) {
  return static_cast<int>(std::lround(static_cast<double>(value) * size / specified));
}

}  // namespace

int frame_margin(int frame_width, int frame_height) {
  return std::max(1, std::min(frame_width, frame_height) / 100);
}

FittedText fit_text(FontFace& font, std::u32string_view raw, const OverlayStyle& style,
                    int frame_width, int frame_height) {
  // Carriage returns and double quotes never reach drawtext (the escaping drops them).
  std::u32string text;
  for (char32_t c : raw)
    if (c != U'\r' && c != U'"') text += c;

  const int margin = frame_margin(frame_width, frame_height);
  const int room_w = frame_width - 2 * (margin + style.box_border);
  const int room_h = static_cast<int>(style.height_share * frame_height) -
                     2 * (margin + style.box_border);
  auto fits = [&](std::u32string_view block, int size, int spacing) {
    TextBlock b = font.measure(block, size, spacing);
    return b.width <= room_w && b.height <= room_h;
  };

  // The specified layout, when it fits.
  std::u32string specified =
      style.columns ? code_points(wrap_columns(utf8(text), *style.columns)) : text;
  if (fits(specified, style.font_size, style.line_spacing))
    return {utf8(specified), style.font_size, style.line_spacing, {}};

  const std::u32string ellipsis = font.has_glyph(U'\u2026') ? U"\u2026" : U"...";
  const int smallest =
      std::max(1, static_cast<int>(std::ceil(style.font_size * kSmallestShare)));
  std::vector<std::u32string> lines;
  int size = style.font_size;
  for (;;) {
    const int spacing = scaled(style.line_spacing, size, style.font_size);
    // The line breaks and a closing "…" take part in drawtext's line height too.
    const int line_height = font.measure(text + U'\n' + ellipsis, size, spacing).line_height;
    const std::size_t max_lines = static_cast<std::size_t>(
        std::max(1, (room_h + spacing) / std::max(1, line_height + spacing)));
    std::size_t columns = SIZE_MAX;
    if (style.columns) columns = std::max<std::size_t>(*style.columns * style.font_size / size, 1);
    // drawtext kerns across line breaks too: narrow the lines until the whole block fits.
    for (int width = room_w; width > room_w * 9 / 10; width -= std::max(1, room_w / 100)) {
      Wrapper wrap{font, size, width, columns, max_lines};
      lines = wrap.lines(text);
      if (lines.size() <= max_lines && fits(joined(lines), size, spacing))
        return {utf8(joined(lines)), size, spacing, {}};
      if (lines.size() > max_lines) break;
    }
    if (size <= smallest) {
      // Still too long at the smallest size: the lines that fit, the last one ending in "…".
      lines.resize(std::min(lines.size(), max_lines));
      if (lines.empty()) return {"", size, spacing, {}};
      std::u32string& last = lines.back();
      while (!last.empty() && !(Wrapper{font, size, room_w, columns, max_lines}.fits(
                                    last + ellipsis) &&
                                fits(joined(lines) + ellipsis, size, spacing)))
        last.pop_back();
      while (!last.empty() && is_white_space(last.back())) last.pop_back();
      last += ellipsis;
      return {utf8(joined(lines)), size, spacing, {}};
    }
    size = std::max(smallest, static_cast<int>(size * kSizeStep));
  }
}

std::optional<FittedText> fit_overlay_text(FontBook& book, std::string_view text,
                                           const OverlayStyle& style, int frame_width,
                                           int frame_height) {
  auto choice = choose_font(book, text);
  if (!choice) return std::nullopt;
  FittedText fitted = fit_text(*choice->face, choice->text, style, frame_width, frame_height);
  fitted.font = choice->filter_path;
  return fitted;
}

}  // namespace lf
