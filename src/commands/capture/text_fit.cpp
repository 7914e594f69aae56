#include "commands/capture/text_fit.h"

#include "commands/capture/column_wrap.h"
#include "platform/text_units.h"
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

// A line may end after these inside a word too long for one line (addresses, paths).
bool breaks_after(char32_t c) {
  return std::u32string_view(U"/.-_?&=,;:!+|@#~)]}\u3001\u3002\uFF0C\uFF0E").find(c) !=
         std::u32string_view::npos;
}

// Where the user-perceived characters of a text begin: lines begin and end only there, so a
// letter keeps its marks and a joined emoji its parts.
struct Characters {
  std::vector<bool> inside;  // at each code point that goes on with the one before; empty: none

  static Characters of(std::u32string_view text) {
    const auto clusters = grapheme_clusters(text);
    if (clusters.size() == text.size()) return {};
    Characters out{std::vector<bool>(text.size(), true)};
    for (auto c : clusters) out.inside[static_cast<std::size_t>(c.data() - text.data())] = false;
    return out;
  }
  bool begins_at(std::size_t i) const { return i >= inside.size() || !inside[i]; }
  // The end of the character that begins at `i`.
  std::size_t end_after(std::size_t i) const {
    do ++i;
    while (!begins_at(i));
    return i;
  }
  // The start of the character that ends at `end`.
  std::size_t start_before(std::size_t end) const {
    do --end;
    while (!begins_at(end));
    return end;
  }
};

struct Wrapper {
  const FontChoice& fonts;
  int size;
  int width;                            // the widest a line may be
  std::size_t columns;                  // the most columns a line may take
  std::size_t max_lines;                // lines past this are not needed

  bool fits(std::u32string_view line) const {
    return columns_of(line) <= columns && measure_text(fonts, line, size, 0).width <= width;
  }

  // The word from `start` to `stop` of `text` cut into pieces that each fit a line; no more than
  // max_lines + 1 of them.
  std::vector<std::u32string> pieces(std::u32string_view text, const Characters& chars,
                                     std::size_t start, std::size_t stop) const {
    std::vector<std::u32string> out;
    while (start < stop && out.size() <= max_lines) {
      const std::u32string_view word = text.substr(start, stop - start);
      if (fits(word)) {
        out.emplace_back(word);
        break;
      }
      std::size_t end = chars.end_after(start);
      while (end < stop && fits(text.substr(start, chars.end_after(end) - start)))
        end = chars.end_after(end);
      std::size_t cut = end;
      for (std::size_t k = end; k > start + (end - start) / 2 && k > start + 1; --k)
        if (chars.begins_at(k) && breaks_after(text[k - 1])) {
          cut = k;
          break;
        }
      out.emplace_back(text.substr(start, cut - start));
      start = cut;
    }
    return out;
  }

  // The lines of `text`, at most max_lines + 1 of them (one more tells that the text goes on).
  std::vector<std::u32string> lines(std::u32string_view text, const Characters& chars) const {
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
    // A space that carries a mark is a character of its word.
    auto blank = [&](std::size_t at) {
      return std::all_of(text.begin() + at, text.begin() + chars.end_after(at), is_white_space);
    };
    std::size_t i = 0;
    while (i < text.size() && out.size() <= max_lines) {
      while (i < text.size() && blank(i)) i = chars.end_after(i);
      std::size_t start = i;
      while (i < text.size() && !blank(i)) i = chars.end_after(i);
      if (i > start)
        for (const auto& piece : pieces(text, chars, start, i)) place(piece);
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

FittedText fit_text(const FontChoice& fonts, std::u32string_view raw, const OverlayStyle& style,
                    int frame_width, int frame_height) {
  // White space at either end of a text option never reaches drawtext (the option parser drops
  // it).
  std::u32string text(raw);
  const std::u32string_view trimmed = U" \t\n\r";
  text.erase(0, std::min(text.size(), text.find_first_not_of(trimmed)));
  text.erase(text.find_last_not_of(trimmed) + 1);

  const int margin = frame_margin(frame_width, frame_height);
  const int room_w = frame_width - 2 * (margin + style.box_border);
  const int room_h = static_cast<int>(style.height_share * frame_height) -
                     2 * (margin + style.box_border);
  auto inside = [&](const TextBlock& b) { return b.width <= room_w && b.height <= room_h; };
  auto fits = [&](std::u32string_view block, int size, int spacing) {
    return inside(measure_text(fonts, block, size, spacing));
  };
  // `block` as drawtext draws it.
  auto drawn = [&](const std::u32string& block, int size, int spacing) {
    FittedText out{utf8(block), size, spacing, lay_out_text(fonts, block, size, spacing), {}};
    if (out.layout.in_runs && style.box_border > 0)
      out.layout.box = box_piece(fonts, size, out.layout.block, style.box_border);
    return out;
  };

  // The specified layout, when it fits.
  std::u32string specified =
      style.columns ? code_points(wrap_columns(utf8(text), *style.columns)) : text;
  FittedText as_specified = drawn(specified, style.font_size, style.line_spacing);
  if (inside(as_specified.layout.block)) return as_specified;

  bool has_ellipsis = false;
  for (const auto& font : fonts.fonts)
    has_ellipsis = has_ellipsis || font.face->has_glyph(U'\u2026');
  const std::u32string ellipsis = has_ellipsis ? U"\u2026" : U"...";
  const int smallest =
      std::max(1, static_cast<int>(std::ceil(style.font_size * kSmallestShare)));
  const Characters chars = Characters::of(text);
  std::vector<std::u32string> lines;
  int size = style.font_size;
  for (;;) {
    const int spacing = scaled(style.line_spacing, size, style.font_size);
    // The line breaks and a closing "…" take part in drawtext's line height too.
    const int line_height = measure_text(fonts, text + U'\n' + ellipsis, size, spacing).line_height;
    const std::size_t max_lines = static_cast<std::size_t>(
        std::max(1, (room_h + spacing) / std::max(1, line_height + spacing)));
    std::size_t columns = SIZE_MAX;
    if (style.columns) columns = std::max<std::size_t>(*style.columns * style.font_size / size, 1);
    // drawtext kerns across line breaks too: narrow the lines until the whole block fits.
    for (int width = room_w; width > room_w * 9 / 10; width -= std::max(1, room_w / 100)) {
      Wrapper wrap{fonts, size, width, columns, max_lines};
      lines = wrap.lines(text, chars);
      if (lines.size() > max_lines) break;
      FittedText wrapped = drawn(joined(lines), size, spacing);
      if (inside(wrapped.layout.block)) return wrapped;
    }
    if (size <= smallest) {
      // Still too long at the smallest size: the lines that fit, the last one ending in "…".
      lines.resize(std::min(lines.size(), max_lines));
      if (lines.empty()) return drawn(U"", size, spacing);
      std::u32string& last = lines.back();
      // Whole characters go: never a letter's marks alone, nor half a joined emoji.
      const Characters last_chars = Characters::of(last);
      auto drop_last_character = [&] { last.resize(last_chars.start_before(last.size())); };
      while (!last.empty() && !(Wrapper{fonts, size, room_w, columns, max_lines}.fits(
                                    last + ellipsis) &&
                                fits(joined(lines) + ellipsis, size, spacing)))
        drop_last_character();
      while (!last.empty() && is_white_space(last.back())) drop_last_character();
      last += ellipsis;
      return drawn(joined(lines), size, spacing);
    }
    size = std::max(smallest, static_cast<int>(size * kSizeStep));
  }
}

std::optional<FittedText> fit_overlay_text(FontBook& book, std::string_view text,
                                           const OverlayStyle& style, int frame_width,
                                           int frame_height) {
  // Every text drawn into a frame passes here: fonts are chosen, and lines measured and wrapped,
  // for what is drawn.
  auto choice = choose_font(book, drawn_form(text));
  if (!choice) return std::nullopt;
  FittedText fitted = fit_text(*choice, choice->text, style, frame_width, frame_height);
  fitted.left_out = std::move(choice->left_out);
  return fitted;
}

}  // namespace lf
