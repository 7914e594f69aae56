#include "commands/composition/overlays.h"

#include "commands/composition/number_text.h"
#include "commands/composition/text_fit.h"
#include "commands/composition/text_units.h"
#include "platform/unicode_text.h"

#include <algorithm>

namespace lf {

namespace {

std::size_t columns_for(int output_width, int font_size, std::size_t minimum) {
  std::size_t columns = static_cast<std::size_t>(2 * output_width / font_size);
  columns = columns > 6 ? columns - 6 : 0;
  return std::max(columns, minimum);
}

std::string window(double from, double to) {
  return "between(t\\," + fixed_text(from, 2) + "\\," + fixed_text(to, 2) + ")";
}

std::size_t char_columns(char32_t c) { return c >= 0x2E81 ? 2 : 1; }

// Backslash before every character the given parsing level treats specially.
std::string backslash_before(std::string_view text, std::string_view specials) {
  std::string out;
  for (char c : text) {
    if (specials.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// A drawtext filter. Text expansion is off: the page's texts are drawn exactly as given, and
// a "%{...}" in a title never reaches drawtext's expression evaluator.
std::string drawtext(const std::string& text, const std::string& font, const std::string& rest) {
  return "drawtext=text='" + text + "':expansion=none:fontfile='" + font + "':" + rest;
}

}  // namespace

std::string wrap_columns(std::string_view text, std::size_t columns) {
  std::vector<std::u32string> pieces;
  std::u32string piece;
  std::size_t piece_width = 0;
  auto close_piece = [&] {
    if (!piece.empty()) pieces.push_back(piece);
    piece.clear();
    piece_width = 0;
  };
  for (char32_t c : code_points(text)) {
    if (is_white_space(c)) {
      close_piece();
      continue;
    }
    std::size_t w = char_columns(c);
    if (!piece.empty() && piece_width + w > columns) close_piece();
    piece += c;
    piece_width += w;
  }
  close_piece();

  std::vector<std::u32string> lines;
  std::u32string line;
  std::size_t line_width = 0;
  for (const auto& p : pieces) {
    std::size_t w = 0;
    for (char32_t c : p) w += char_columns(c);
    if (!line.empty() && line_width + 1 + w <= columns) {
      line += U' ';
      line += p;
      line_width += 1 + w;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    line = p;
    line_width = w;
  }
  if (!line.empty()) lines.push_back(line);

  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    for (char32_t c : lines[i]) append_utf8(out, c);
  }
  return out;
}

std::string escape_drawtext(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += '/'; break;
      case ':': out += "\\:"; break;
      case '%': out += "\\%"; break;
      case '\'': out += "\u2019"; break;
      case '"': break;
      case '\r': break;
      // A NUL would end the graph text where ffmpeg reads it.
      case '\0': break;
      default: out += c;
    }
  }
  return out;
}

std::string escape_filter_commas(std::string_view text) { return backslash_before(text, ","); }

OverlayStyle overlay_style(OverlayKind kind, int output_width) {
  switch (kind) {
    case OverlayKind::title: return {88, 18, 24, columns_for(output_width, 88, 14), 1.0};
    case OverlayKind::caption: return {64, 0, 18, std::nullopt, 0.2};
    case OverlayKind::subtitle: return {54, 12, 16, columns_for(output_width, 54, 16), 0.45};
    case OverlayKind::outro: break;
  }
  return {72, 0, 22, std::nullopt, 1.0};
}

std::vector<std::string> build_overlays(const ScenePlan& plan, double duration,
                                        const std::vector<TimedCue>& cues,
                                        const ComposeRequest& req) {
  std::vector<std::string> filters;
  const double intro = plan.intro_seconds;
  // Each text is drawn with a font that has its glyphs and fitted inside the frame.
  FontBook fonts;
  auto fit = [&](std::string_view text, OverlayKind kind) {
    return fit_overlay_text(fonts, text, overlay_style(kind, plan.output_width),
                            plan.output_width, plan.output_height);
  };
  auto size = [](const FittedText& t, bool spaced) {
    return "fontsize=" + std::to_string(t.font_size) +
           (spaced ? ":line_spacing=" + std::to_string(t.line_spacing) : "");
  };

  if (plan.title) {
    if (auto t = fit(*plan.title, OverlayKind::title)) {
      filters.push_back(drawtext(
          escape_filter_commas(escape_drawtext(t->text)), t->font,
          "fontcolor=white:" + size(*t, true) +
              ":box=1:boxcolor=black@0.4:boxborderw=24:"
              "x=(w-text_w)/2:y=(h-text_h)/2:enable=between(t\\,0.15\\," +
              fixed_text(intro - 0.15, 2) + ")"));
    }
  }

  if (plan.site_text) {
    if (auto t = fit(*plan.site_text, OverlayKind::caption)) {
      double until = std::min(std::max(duration, 1.5), 4.5) + intro;
      filters.push_back(drawtext(
          escape_filter_commas(escape_drawtext(t->text)), t->font,
          "fontcolor=black:" + size(*t, false) +
              ":box=1:boxcolor=white@0.6:boxborderw=18:"
              "x=(w-text_w)/2:y=h*0.06:enable=" +
              window(0.3 + intro, until)));
    }
  }

  const SubtitleColors colors = subtitle_colors(req.brand_color);
  for (const auto& cue : cues) {
    if (auto t = fit(cue.text, OverlayKind::subtitle)) {
      filters.push_back(drawtext(
          escape_drawtext(t->text), t->font,
          "fontcolor=" + colors.font + ":" + size(*t, true) + ":box=1:boxcolor=" + colors.box +
              ":boxborderw=16:x=(w-text_w)/2:y=h-text_h-h*0.11:enable=" +
              window(cue.start + intro, cue.end + intro)));
    }
  }

  if (plan.site_text) {
    if (auto t = fit(*plan.site_text, OverlayKind::outro)) {
      double from = duration + intro + 0.5;
      filters.push_back(drawtext(
          escape_filter_commas(escape_drawtext(t->text)), t->font,
          "fontcolor=white:" + size(*t, false) +
              ":box=1:boxcolor=black@0.45:boxborderw=22:"
              "x=(w-text_w)/2:y=(h-text_h)/2:enable=" +
              window(from, duration + intro + plan.outro_seconds - 0.1)));
    }
  }
  return filters;
}

}  // namespace lf
