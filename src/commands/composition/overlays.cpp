#include "commands/composition/overlays.h"

#include "commands/capture/text_placement.h"
#include "commands/composition/number_text.h"
#include "platform/diagnostics.h"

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
// a "%{...}" in a title never reaches drawtext's expression evaluator. A text handed over in
// drawing order is not shaped again.
std::string drawtext(const std::string& text, const DrawnText& piece, const std::string& rest) {
  return "drawtext=text='" + text + "':expansion=none:fontfile='" + piece.font + "':" +
         (piece.in_drawing_order ? "text_shaping=0:" : "") + rest;
}

// How an overlay draws its fitted text.
struct Look {
  std::string colour;
  bool spaced = false;  // the filter sets line_spacing
  std::string box_colour;
  Placement place;
  bool commas_escaped = true;
};

std::vector<std::string> text_filters(const FittedText& t, const OverlayStyle& style,
                                      const Look& look, const std::string& enable,
                                      const ScenePlan& plan) {
  auto escaped = [&](const std::string& text) {
    const std::string escaped_text = escape_drawtext(text);
    return look.commas_escaped ? escape_filter_commas(escaped_text) : escaped_text;
  };
  const std::string size = "fontsize=" + std::to_string(t.font_size);
  const std::string box = "box=1:boxcolor=" + look.box_colour + ":boxborderw=";
  const TextLayout& layout = t.layout;
  if (!layout.in_runs) {
    const DrawnText& whole = layout.pieces.front();
    return {drawtext(escaped(whole.text), whole,
                     "fontcolor=" + look.colour + ":" + size +
                         (look.spaced ? ":line_spacing=" + std::to_string(t.line_spacing) : "") +
                         ":" + box + std::to_string(style.box_border) + ":x=" + x_expression() +
                         ":y=" + y_expression(look.place) + ":enable=" + enable)};
  }
  // Several fonts: the box round the whole block, then each run at its place in the frame.
  const Point origin = block_origin(look.place, plan.output_width, plan.output_height,
                                    layout.block.width, layout.block.height);
  auto at = [&](int x, int y) {
    return ":x=" + std::to_string(origin.x + x) + ":y=" + std::to_string(origin.y + y) +
           ":enable=" + enable;
  };
  std::vector<std::string> filters;
  if (layout.box) {
    const BoxPiece& b = *layout.box;
    filters.push_back(drawtext("\f", DrawnText{"", false, b.font},
                               size + ":line_spacing=" + std::to_string(b.line_spacing) + ":" +
                                   box + std::to_string(b.border) + at(b.x, b.y)));
  }
  for (const auto& piece : layout.pieces)
    filters.push_back(drawtext(escaped(piece.text), piece,
                               "fontcolor=" + look.colour + ":" + size + at(piece.x, piece.y)));
  return filters;
}

}  // namespace

std::string shown_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += '/'; break;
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

std::string escape_drawtext(std::string_view text) {
  return backslash_before(shown_text(text), ":%");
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
  // Each text is drawn with fonts that have its glyphs and fitted inside the frame; what no
  // installed font draws is left out, and said so.
  FontBook fonts;
  auto add = [&](std::string_view text, OverlayKind kind, const Look& look,
                 const std::string& enable, std::string_view tag, const std::string& what) {
    const OverlayStyle style = overlay_style(kind, plan.output_width);
    // Fitted as drawn: with the characters the escaping changes already changed.
    auto t = fit_overlay_text(fonts, shown_text(text), style, plan.output_width,
                              plan.output_height);
    if (!t) return;
    if (!t->left_out.empty() && !tag.empty())
      log_line(std::string(tag) + " no installed font draws " + code_point_list(t->left_out) +
               ": left out of " + what);
    for (auto& filter : text_filters(*t, style, look, enable, plan))
      filters.push_back(std::move(filter));
  };

  if (plan.title)
    add(*plan.title, OverlayKind::title,
        {"white", true, "black@0.4", {Placement::Row::middle, 0}},
        window(0.15, intro - 0.15), "[compose]", "the title");

  if (plan.site_text) {
    double until = std::min(std::max(duration, 1.5), 4.5) + intro;
    add(*plan.site_text, OverlayKind::caption,
        {"black", false, "white@0.6", {Placement::Row::from_top, 0.06}},
        window(0.3 + intro, until), "[compose]", "the site name");
  }

  const SubtitleColors colors = subtitle_colors(req.brand_color);
  for (std::size_t i = 0; i < cues.size(); ++i)
    add(cues[i].text, OverlayKind::subtitle,
        {colors.font, true, colors.box, {Placement::Row::above_bottom, 0.11}, false},
        window(cues[i].start + intro, cues[i].end + intro),
        "[subtitles]", "subtitle " + std::to_string(i + 1));

  // The outro draws the site name again: what it leaves out is already said.
  if (plan.site_text)
    add(*plan.site_text, OverlayKind::outro,
        {"white", false, "black@0.45", {Placement::Row::middle, 0}},
        window(duration + intro + 0.5, duration + intro + plan.outro_seconds - 0.1), "", "");
  return filters;
}

}  // namespace lf
