/*
 * Finds up to three brand colours in an HTML document. It looks first at theme-color meta tags,
 * then at the text of style elements, then at inline styles of elements matching a fixed selector
 * list, and stops once three are found. Every candidate goes through normalize_color, which maps
 * hex, rgb()/rgba() and known names to a single text form. ColorList then drops empty results and
 * repeats.
 */
#include "commands/capture/brand_colors.h"

#include "platform/unicode_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <unordered_set>

namespace lf {

namespace {

constexpr std::size_t MAX_COLORS = 3;

constexpr std::string_view COLOR_NAMES[] = {
    "red",   "blue",  "pink",  "cyan",   "gray",   "grey",   "gold",        "black",
    "white", "green", "yellow", "orange", "purple", "magenta", "transparent",
};

constexpr const char* STYLED_SELECTORS[] = {
    ".logo",  "header", "nav",          ".navbar", "[class*='logo']",
    "[class*='brand']", "button", ".btn-primary", ".cta",    "a.btn",
};

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The colours found so far, in order, each once, up to a count past which nothing more can
// change the result: entries are only ever appended, so once the list holds as many as are kept,
// they are the result.
class ColorList {
 public:
  // seen_ starts with the entries colors already holds, so duplicates of colours added before this
  // list was built are dropped as well.
  ColorList(std::vector<std::string>& colors, std::size_t most)
      : colors_(colors), seen_(colors.begin(), colors.end()), most_(most) {}
  bool full() const { return colors_.size() >= most_; }
  void add(std::string color) {
    // An empty text, a full list or a colour already seen is ignored without error.
    if (color.empty() || full() || !seen_.insert(color).second) return;
    colors_.push_back(std::move(color));
  }

 private:
  std::vector<std::string>& colors_;
  std::unordered_set<std::string> seen_;
  std::size_t most_;
};

// A decimal unsigned 32-bit number: an optional '+', then digits only.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // The check runs after every digit, which keeps value far below the 64-bit limit; "4294967296"
    // is rejected.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string normalize_hex(std::string_view digits) {
  while (digits.starts_with('#')) digits.remove_prefix(1);
  // The digits are copied one byte each; a non-ASCII character there gives no colour.
  if (std::any_of(digits.begin(), digits.end(), [](char c) { return (c & 0x80) != 0; }))
    return {};
  std::string out = "#";
  switch (digits.size()) {
    case 3:
    case 4:
      // Each digit of a short form is doubled: "#abc" gives "#aabbcc" and "#abcd" gives
      // "#aabbccdd".
      for (char d : digits) out.append(2, d);
      return out;
    case 6:
      return out.append(digits);
    case 8:
      // The alpha pair is dropped: "#11223344" gives "#112233".
      return out.append(digits.substr(0, 6));
    default:
      return {};
  }
}

std::optional<std::string> normalize_functional(std::string_view value) {
  while (value.starts_with("rgba(")) value.remove_prefix(5);
  while (value.starts_with("rgb(")) value.remove_prefix(4);
  while (value.ends_with(')')) value.remove_suffix(1);
  std::array<std::uint32_t, 3> channels{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t comma = value.find(',');
    // Only the third part may end without a comma, as in "1,2,3".
    if (comma == std::string_view::npos && i < 2) return std::nullopt;  // fewer than 3 parts
    const auto number = parse_u32(trim_white_space(value.substr(0, comma)));
    if (!number) return std::nullopt;
    channels[i] = std::min<std::uint32_t>(*number, 255);
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
  }
  char out[8];
  // The 8-byte buffer fits '#', six digits and the terminator, because each channel is clamped to
  // 255.
  std::snprintf(out, sizeof out, "#%02x%02x%02x", channels[0], channels[1], channels[2]);
  return std::string(out);
}

}  // namespace

std::string_view trim_css_value(std::string_view value) {
  auto strip = [](char c) { return c == '"' || c == '\'' || c == ';'; };
  while (!value.empty() && strip(value.front())) value.remove_prefix(1);
  while (!value.empty() && strip(value.back())) value.remove_suffix(1);
  return value;
}

std::string normalize_color(std::string_view value) {
  value = trim_css_value(trim_white_space(value));
  // A value starting with '#' returns whatever normalize_hex gives, even the empty text, and is
  // never tried as a name.
  if (value.starts_with('#')) return normalize_hex(value);
  if (value.starts_with("rgb(") || value.starts_with("rgba("))
    if (auto hex = normalize_functional(value)) return *hex;
  std::string lowered = lower_case(value);
  if (std::find(std::begin(COLOR_NAMES), std::end(COLOR_NAMES), lowered) != std::end(COLOR_NAMES))
    return lowered;
  return {};
}

namespace {

void scan_css_colors(std::string_view css, ColorList& colors) {
  std::size_t i = 0;
  while (i < css.size() && !colors.full()) {
    if (css[i] == '#') {
      std::size_t end = i + 1;
      while (end < css.size() && is_hex_digit(css[end])) ++end;
      const std::size_t digits = end - i - 1;
      // A run of 3 to 8 hex digits is passed on; lengths 5 and 7 are later dropped because
      // normalize_hex returns empty for them.
      if (digits >= 3 && digits <= 8) colors.add(normalize_color(css.substr(i, end - i)));
      i = end;  // the character after the run is examined like any other
    } else if (css[i] == 'r' && (css.substr(i + 1).starts_with("gb(") ||
                                 css.substr(i + 1).starts_with("gba("))) {
      const std::size_t close = css.find(')', i);
      // When no ')' follows, nothing later in the CSS can close it, so scanning stops.
      if (close == std::string_view::npos) return;
      colors.add(normalize_color(css.substr(i, close + 1 - i)));
      i = close + 1;
    } else {
      ++i;
    }
  }
}

}  // namespace

void scan_css_colors(std::string_view css, std::vector<std::string>& colors) {
  // The limit is the largest size_t, so this list never fills and every new colour is appended.
  ColorList list(colors, static_cast<std::size_t>(-1));
  scan_css_colors(css, list);
}

std::vector<std::string> extract_brand_colors(const HtmlDocument& document) {
  document.start_text_scan();
  std::vector<std::string> colors;
  ColorList list(colors, MAX_COLORS);
  for (HtmlElement meta : document.select("meta[name='theme-color']")) {
    // Checking at the top of every loop lets extraction stop the moment the third colour arrives.
    if (list.full()) return colors;
    if (auto content = document.attribute(meta, "content")) list.add(normalize_color(*content));
  }
  for (HtmlElement style : document.select("style")) {
    if (list.full()) return colors;
    scan_css_colors(document.text_of(style, HtmlDocument::WHOLE_TEXT).text, list);
  }
  for (const char* selector : STYLED_SELECTORS)
    for (HtmlElement element : document.select(selector)) {
      if (list.full()) return colors;
      if (auto style = document.attribute(element, "style")) scan_css_colors(*style, list);
    }
  return colors;
}

}  // namespace lf
