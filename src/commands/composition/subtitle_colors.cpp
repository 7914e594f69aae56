#include "commands/composition/subtitle_colors.h"

#include "commands/capture/brand_colors.h"
#include "platform/diagnostics.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lf {

namespace {

// The video must show 4.5:1, and it shows less than this model predicts: drawn into 8-bit
// limited-range 4:2:0 and encoded at the video's quality, the box comes back a few levels off
// its blend (rounding of the colour, the alpha and the conversion back), thin strokes share
// their chroma samples with the box beside them, and the encoder rings at glyph edges, most in
// the first frame of a subtitle. Measured over white, black and a busy picture, the box beside
// the text falls up to 16 % below the model, which would need 5.35:1; 5.6 covers 20 %.
constexpr double kModelContrast = 5.6;
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// The names the page capture keeps, as CSS defines them; ffmpeg lacks some (grey), so every
// name goes out as hex.
struct NamedColor {
  std::string_view name;
  Rgb value;
};
constexpr NamedColor kNames[] = {
    {"red", {255, 0, 0}},       {"blue", {0, 0, 255}},      {"pink", {255, 192, 203}},
    {"cyan", {0, 255, 255}},    {"gray", {128, 128, 128}},  {"grey", {128, 128, 128}},
    {"gold", {255, 215, 0}},    {"black", {0, 0, 0}},       {"white", {255, 255, 255}},
    {"green", {0, 128, 0}},     {"yellow", {255, 255, 0}},  {"orange", {255, 165, 0}},
    {"purple", {128, 0, 128}},  {"magenta", {255, 0, 255}},
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

double linear(double channel) {
  double c = channel / 255;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

Rgb over(const Rgb& top, double alpha, const Rgb& under) {
  auto mix = [&](double t, double u) { return alpha * t + (1 - alpha) * u; };
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b)};
}

// The lowest contrast of opaque text on a box drawn at `alpha` over any picture. The box's
// luminance runs from the box over black to the box over white (blending is per channel in
// the encoded values, as the encoder's YUV blend is); contrast falls toward the text's own
// luminance, so the worst case is an end of that range, or 1 when the range holds the text's.
double worst_contrast(const Rgb& text, const Rgb& box, double alpha) {
  double text_l = relative_luminance(text);
  double low = relative_luminance(over(box, alpha, kBlack));
  double high = relative_luminance(over(box, alpha, kWhite));
  if (text_l >= low && text_l <= high) return 1;
  auto ratio = [&](double l) {
    return (std::max(text_l, l) + 0.05) / (std::min(text_l, l) + 0.05);
  };
  return std::min(ratio(low), ratio(high));
}

std::string hex_text(const Rgb& c) {
  char out[8];
  std::snprintf(out, sizeof out, "#%02x%02x%02x", static_cast<int>(std::lround(c.r)),
                static_cast<int>(std::lround(c.g)), static_cast<int>(std::lround(c.b)));
  return out;
}

// 70 → "0.7", 85 → "0.85", 100 → "1".
std::string alpha_text(int percent) {
  if (percent >= 100) return "1";
  std::string digits = std::to_string(percent);
  if (digits.back() == '0') digits.pop_back();
  return "0." + digits;
}

}  // namespace

double relative_luminance(const Rgb& c) {
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast_ratio(const Rgb& a, const Rgb& b) {
  double la = relative_luminance(a), lb = relative_luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::optional<Rgb> read_brand_color(std::string_view text) {
  // The capture's own normalisation reads every form it keeps (and rgb(), the short hex forms
  // and stray quotes around any text that arrives): "#" and six characters, or a name.
  const std::string normal = normalize_color(text);
  if (normal.starts_with('#')) {
    int v[6];
    for (int i = 0; i < 6; ++i)
      if ((v[i] = hex_value(normal[static_cast<std::size_t>(i) + 1])) < 0) return std::nullopt;
    return Rgb{v[0] * 16.0 + v[1], v[2] * 16.0 + v[3], v[4] * 16.0 + v[5]};
  }
  for (const auto& named : kNames)
    if (normal == named.name) return named.value;
  return std::nullopt;  // transparent, or nothing readable
}

SubtitleColors subtitle_colors(const std::optional<std::string>& brand_color) {
  const SubtitleColors fallback{"white", "black@0.6"};
  if (!brand_color || brand_color->empty()) return fallback;
  const auto brand = read_brand_color(*brand_color);
  if (!brand) {
    log_line("[subtitles] brand colour " +
             nlohmann::json(*brand_color).dump(-1, ' ', true,
                                               nlohmann::json::error_handler_t::replace) +
             " has no colour to show \u2014 default subtitle colours");
    return fallback;
  }
  const std::string hex = hex_text(*brand);
  // The usual pairs first: white on a brand box for dark colours, brand text on a black box
  // for light ones.
  if (worst_contrast(kWhite, *brand, 0.7) >= kModelContrast) return {"white", hex + "@0.7"};
  if (worst_contrast(*brand, kBlack, 0.7) >= kModelContrast) return {hex, "black@0.7"};
  // Middle colours: a more opaque brand box with white or black text.
  for (int percent = 70; percent <= 100; percent += 5)
    for (const Rgb& text : {kWhite, kBlack})
      if (worst_contrast(text, *brand, percent / 100.0) >= kModelContrast)
        return {text.r > 0 ? "white" : "black", hex + "@" + alpha_text(percent)};
  // The middlemost colours reach neither at full opacity: an opaque box of the brand colour
  // shaded toward black under white text, or tinted toward white under black text, by the
  // least step that reaches the contrast. Black itself always does.
  for (int percent = 5; percent < 100; percent += 5) {
    const Rgb shade = over(kBlack, percent / 100.0, *brand);
    if (worst_contrast(kWhite, shade, 1) >= kModelContrast)
      return {"white", hex_text(shade) + "@1"};
    const Rgb tint = over(kWhite, percent / 100.0, *brand);
    if (worst_contrast(kBlack, tint, 1) >= kModelContrast)
      return {"black", hex_text(tint) + "@1"};
  }
  return {"white", "#000000@1"};
}

}  // namespace lf
