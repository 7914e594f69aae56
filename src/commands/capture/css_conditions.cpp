/*
 * Evaluates media queries and @supports conditions against fixed screenshot-window values.
 * condition and term parse the not/and/or grammar recursively and hand each parenthesised leaf to
 * a callback: media_feature for media queries, supports_term for @supports. Every result is true,
 * false or unknown; unknown passes through and/or and becomes false only in the two public
 * functions. media_feature reads values from two tables: range features compared as numbers after
 * unit conversion, and discrete features compared as keywords.
 */
#include "commands/capture/css_conditions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lf {

bool is_css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim_css_space(std::string_view text) {
  while (!text.empty() && is_css_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_css_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace {

// Kleene logic: a term the browser would not understand is unknown, and so is what it decides.
using Truth = std::optional<bool>;
using Leaf = std::function<Truth(std::string_view inner)>;

bool is_name_char(char c) {
  // Any byte with the high bit set counts, so identifiers holding non-ASCII UTF-8 read as one
  // word.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
         (static_cast<unsigned char>(c) & 0x80);
}

// The position just past the ')' matching the '(' at `open`, skipping strings; npos when the
// text ends first.
std::size_t past_parenthesis(std::string_view text, std::size_t open) {
  int depth = 0;
  char quote = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      // Inside a string a backslash skips the next character, so an escaped quote does not end it
      // and parentheses inside strings are not counted.
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The parts of `text` between top-level commas.
std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') {
      const std::size_t end = past_parenthesis(text, i);
      // An unclosed parenthesis ends the scan: the rest of the text, commas included, becomes the
      // last part.
      if (end == std::string_view::npos) break;
      i = end - 1;
    } else if (text[i] == ',') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last part is always pushed, so empty text gives one empty part.
  parts.push_back(text.substr(start));
  return parts;
}

// Reads an identifier at the start of `text` (lower case), leaving the rest in `text`.
std::string take_word(std::string_view& text) {
  text = trim_css_space(text);
  std::size_t end = 0;
  while (end < text.size() && is_name_char(text[end])) ++end;
  std::string word = ascii_lower(text.substr(0, end));
  text = trim_css_space(text.substr(end));
  return word;
}

Truth condition(std::string_view text, const Leaf& leaf, bool allow_or);

// One term: `( condition )`, `( leaf )` or a function; `text` is the whole term.
Truth term(std::string_view text, const Leaf& leaf) {
  text = trim_css_space(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == '(') {
    // When reached from condition, the text runs from '(' to its matching ')', so dropping one
    // character at each end leaves the inside.
    const std::string_view inner = trim_css_space(text.substr(1, text.size() - 2));
    std::string_view rest = inner;
    // The inside is a nested condition when it opens with another '(' or the word not; otherwise
    // it goes to the leaf, e.g. "(min-width: 600px)" hands the leaf "min-width: 600px".
    const bool nested = !inner.empty() && (inner.front() == '(' || take_word(rest) == "not");
    if (nested) return condition(inner, leaf, true);
    return leaf(inner);
  }
  return leaf(text);  // a function such as selector(...)
}

// `not <term>` | <term> [and <term>]* | <term> [or <term>]*
Truth condition(std::string_view text, const Leaf& leaf, bool allow_or) {
  text = trim_css_space(text);
  std::string_view rest = text;
  // A leading not takes the rest as its term and flips it; unknown stays unknown.
  if (take_word(rest) == "not") {
    const Truth inner = term(rest, leaf);
    if (!inner) return std::nullopt;
    return !*inner;
  }
  std::vector<Truth> terms;
  std::string joiner;
  while (!text.empty()) {
    std::size_t start = 0;
    while (start < text.size() && is_name_char(text[start])) ++start;  // a function's name
    // Each term must reach a '(' after an optional function name; a bare word makes the whole
    // condition unknown.
    if (start >= text.size() || text[start] != '(') return std::nullopt;
    const std::size_t end = past_parenthesis(text, start);
    if (end == std::string_view::npos) return std::nullopt;
    terms.push_back(term(text.substr(0, end), leaf));
    text = trim_css_space(text.substr(end));
    if (text.empty()) break;
    // and and or cannot be mixed at one level, or is refused where allow_or is false, and a joiner
    // with nothing after it is unknown.
    const std::string word = take_word(text);
    if ((word != "and" && word != "or") || (!joiner.empty() && word != joiner) ||
        (word == "or" && !allow_or) || text.empty())
      return std::nullopt;
    joiner = word;
  }
  if (terms.empty()) return std::nullopt;
  // For or, a true term decides true; for and, a false term decides false; otherwise any unknown
  // term leaves the result unknown. With and over (true, unknown, false) the loop returns false at
  // the third term; a single term keeps its own value.
  const bool any = joiner == "or";
  bool unknown = false;
  for (const Truth& t : terms) {
    if (!t) unknown = true;
    else if (*t == any) return any;
  }
  if (unknown) return std::nullopt;
  return !any;
}

// A number and its unit ("600px", "2dppx", "16/9" is read by ratio()).
struct Dimension {
  double value = 0;
  std::string unit;
};

std::optional<Dimension> dimension(std::string_view text) {
  text = trim_css_space(text);
  Dimension out;
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars does not accept a leading '+', so it is stepped over: "+2dppx" reads 2 with unit
  // "dppx".
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, out.value);
  // Text without a number, and spellings of infinity or NaN, are refused.
  if (error != std::errc() || !std::isfinite(out.value)) return std::nullopt;
  out.unit = ascii_lower(std::string_view(end, static_cast<std::size_t>(last - end)));
  for (char c : out.unit)
    if (!is_name_char(c) && c != '%') return std::nullopt;
  return out;
}

// In CSS pixels, as the window of the screenshot mode reads them (16 px to the em).
std::optional<double> length(std::string_view text) {
  const auto d = dimension(text);
  if (!d) return std::nullopt;
  // An em is 16 px with ex and ch at half of it, so "40em" is 640; vmin takes the width and vmax
  // the height, as the window is taller than wide.
  const std::pair<const char*, double> units[] = {
      {"px", 1},           {"em", 16},          {"rem", 16},          {"ex", 8},
      {"ch", 8},           {"pt", 96.0 / 72},   {"pc", 16},           {"in", 96},
      {"cm", 96 / 2.54},   {"mm", 96 / 25.4},   {"q", 96 / 101.6},
      {"vw", SCREENSHOT_WINDOW_WIDTH / 100},    {"vh", SCREENSHOT_WINDOW_HEIGHT / 100},
      {"vmin", SCREENSHOT_WINDOW_WIDTH / 100},  {"vmax", SCREENSHOT_WINDOW_HEIGHT / 100}};
  // A bare number is a length only when it is 0.
  if (d->unit.empty()) return d->value == 0 ? std::optional<double>(0) : std::nullopt;
  for (const auto& [unit, size] : units)
    if (d->unit == unit) return d->value * size;
  return std::nullopt;
}

std::optional<double> resolution(std::string_view text) {
  const auto d = dimension(text);
  if (!d) return std::nullopt;
  if (d->unit == "dppx" || d->unit == "x") return d->value;
  // 96 dpi is one dot per CSS pixel, so "192dpi" and "2dppx" both read 2; dpcm goes through 2.54
  // cm to the inch.
  if (d->unit == "dpi") return d->value / 96;
  if (d->unit == "dpcm") return d->value * 2.54 / 96;
  return std::nullopt;
}

std::optional<double> plain_number(std::string_view text) {
  const auto d = dimension(text);
  if (!d || !d->unit.empty()) return std::nullopt;
  return d->value;
}

std::optional<double> ratio(std::string_view text) {
  const std::size_t slash = text.find('/');
  // Without a slash the whole text is the top number: "16/9" gives about 1.78, "2" gives 2, and a
  // zero denominator is unknown.
  const auto top = plain_number(text.substr(0, slash));
  if (!top) return std::nullopt;
  if (slash == std::string_view::npos) return *top;
  const auto bottom = plain_number(text.substr(slash + 1));
  if (!bottom || *bottom == 0) return std::nullopt;
  return *top / *bottom;
}

// A numeric feature: its name, the screenshot window's value, and the parser that turns a query's
// value into the same unit.
struct RangeFeature {
  const char* name;
  double actual;
  std::optional<double> (*read)(std::string_view);
};

// The window is 1280 by 12000 CSS pixels, an aspect ratio of about 0.107, with one device pixel
// per CSS pixel, 8 bits per colour and no palette, monochrome or grid.
const RangeFeature range_features[] = {
    {"width", SCREENSHOT_WINDOW_WIDTH, length},
    {"height", SCREENSHOT_WINDOW_HEIGHT, length},
    {"device-width", SCREENSHOT_WINDOW_WIDTH, length},
    {"device-height", SCREENSHOT_WINDOW_HEIGHT, length},
    {"aspect-ratio", SCREENSHOT_WINDOW_WIDTH / SCREENSHOT_WINDOW_HEIGHT, ratio},
    {"device-aspect-ratio", SCREENSHOT_WINDOW_WIDTH / SCREENSHOT_WINDOW_HEIGHT, ratio},
    {"resolution", 1, resolution},
    {"-webkit-device-pixel-ratio", 1, plain_number},
    {"color", 8, plain_number},
    {"color-index", 0, plain_number},
    {"monochrome", 0, plain_number},
    {"grid", 0, plain_number},
};

// A discrete feature, its value here, and the value that is false in a boolean context.
struct DiscreteFeature {
  const char* name;
  const char* value;
  const char* none;
};

// An empty none makes the feature true in a boolean context: (prefers-color-scheme) holds, while
// (prefers-reduced-motion) does not, its value being its none; orientation is portrait as 12000 is
// not under 1280.
const DiscreteFeature discrete_features[] = {
    {"prefers-color-scheme", "light", ""},
    {"prefers-reduced-motion", "no-preference", "no-preference"},
    {"prefers-reduced-transparency", "no-preference", "no-preference"},
    {"prefers-contrast", "no-preference", "no-preference"},
    {"forced-colors", "none", "none"},
    {"inverted-colors", "none", "none"},
    {"orientation", SCREENSHOT_WINDOW_HEIGHT >= SCREENSHOT_WINDOW_WIDTH ? "portrait" : "landscape",
     ""},
    {"hover", "hover", "none"},
    {"any-hover", "hover", "none"},
    {"pointer", "fine", "none"},
    {"any-pointer", "fine", "none"},
    {"scripting", "enabled", "none"},
    {"update", "fast", "none"},
    {"display-mode", "browser", ""},
    {"dynamic-range", "standard", ""},
    {"video-dynamic-range", "standard", ""},
    {"overflow-block", "scroll", "none"},
    {"overflow-inline", "scroll", ""},
};

Truth compare(double actual, std::string_view op, double value) {
  // Equality and the inclusive bounds allow 1e-6 of slack so converted values such as 96/2.54 per
  // cm still match; < and > are strict.
  if (op == "=") return std::fabs(actual - value) < 1e-6;
  if (op == "<") return actual < value;
  if (op == "<=") return actual <= value + 1e-6;
  if (op == ">") return actual > value;
  if (op == ">=") return actual >= value - 1e-6;
  return std::nullopt;
}

// Used when the value comes before the feature: "600px < width" is read as "width > 600px".
std::string_view flipped(std::string_view op) {
  if (op == "<") return ">";
  if (op == "<=") return ">=";
  if (op == ">") return "<";
  if (op == ">=") return "<=";
  return op;
}

const RangeFeature* range_feature(std::string_view name) {
  for (const auto& feature : range_features)
    if (name == feature.name) return &feature;
  return nullptr;
}

// `name: value` with min-/max- prefixes, or a range: `name op value`, `value op name`,
// `value op name op value`.
Truth media_feature(std::string_view inner) {
  // The whole leaf is lower-cased first, so feature names and keyword values match without regard
  // to case.
  const std::string text = ascii_lower(trim_css_space(inner));
  const std::size_t colon = text.find(':');
  if (colon != std::string::npos) {
    std::string name(trim_css_space(std::string_view(text).substr(0, colon)));
    const std::string_view value = trim_css_space(std::string_view(text).substr(colon + 1));
    if (value.empty()) return std::nullopt;
    for (const auto& feature : discrete_features)
      if (name == feature.name) return value == feature.value;
    if (name == "color-gamut") {
      if (value == "srgb") return true;
      if (value == "p3" || value == "rec2020") return false;
      return std::nullopt;
    }
    std::string_view op = "=";
    // min- and max- become >= and <=, also after -webkit-: "-webkit-min-device-pixel-ratio" is
    // read as -webkit-device-pixel-ratio >= value. 4 is the length of either prefix.
    for (const auto& [prefix, prefix_op] : {std::pair{"min-", ">="}, std::pair{"max-", "<="}}) {
      if (name.starts_with(prefix)) {
        name.erase(0, 4);
        op = prefix_op;
      } else if (name.starts_with(std::string("-webkit-") + prefix)) {
        name = "-webkit-" + name.substr(8 + 4);
        op = prefix_op;
      }
    }
    const RangeFeature* feature = range_feature(name);
    if (!feature) return std::nullopt;
    const auto wanted = feature->read(value);
    if (!wanted) return std::nullopt;
    // e.g. (min-width: 40em) reads 640 and compares 1280 >= 640, which holds.
    return compare(feature->actual, op, *wanted);
  }
  // Operators split the text into two or three parts.
  std::vector<std::string_view> parts, ops;
  // "400px <= width < 1600px" splits into parts 400px, width, 1600px and operators <= and <; a
  // lone '=' takes one character, '<=' and '>=' two.
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '<' || text[i] == '>' || text[i] == '=') {
      const std::size_t length = (text[i] != '=' && i + 1 < text.size() && text[i + 1] == '=') ? 2 : 1;
      parts.push_back(trim_css_space(std::string_view(text).substr(start, i - start)));
      ops.push_back(std::string_view(text).substr(i, length));
      i += length;
      start = i;
    } else {
      ++i;
    }
  }
  parts.push_back(trim_css_space(std::string_view(text).substr(start)));
  if (parts.size() == 1) {  // a boolean context
    for (const auto& feature : discrete_features)
      if (text == feature.name) return std::string_view(feature.value) != feature.none;
    if (text == "color-gamut") return true;
    // (color) holds, as its value is 8; (monochrome) and (grid) do not.
    if (const RangeFeature* feature = range_feature(text)) return feature->actual != 0;
    return std::nullopt;
  }
  if (parts.size() > 3) return std::nullopt;
  // The feature is the first part when that names one, otherwise it has to be the second.
  const std::size_t at = range_feature(parts[0]) ? 0 : 1;
  const RangeFeature* feature = range_feature(parts[at]);
  if (!feature) return std::nullopt;
  bool all = true;
  for (std::size_t k = 0; k < ops.size(); ++k) {
    // Each operator sits between the feature and a value: read it as "feature op value".
    const bool feature_first = k == at;
    // For "400px <= width < 1600px" the feature is part 1: operator 0 is flipped, 1280 >= 400, and
    // operator 1 reads forward, 1280 < 1600, so the range holds.
    const std::size_t value_at = feature_first ? k + 1 : k;
    if (value_at == at) return std::nullopt;
    const auto value = feature->read(parts[value_at]);
    if (!value) return std::nullopt;
    const Truth holds = compare(feature->actual, feature_first ? ops[k] : flipped(ops[k]), *value);
    if (!holds) return std::nullopt;
    all = all && *holds;
  }
  return all;
}

Truth media_query(std::string_view query) {
  query = trim_css_space(query);
  if (query.empty()) return std::nullopt;
  // An entry opening with '(' is a bare condition with or allowed; "not (…)" is likewise a negated
  // condition rather than a negated media type.
  if (query.front() == '(') return condition(query, media_feature, true);
  std::string_view rest = query;
  std::string word = take_word(rest);
  if (word == "not" && !rest.empty() && rest.front() == '(')
    return condition(query, media_feature, true);
  bool negated = false;
  // only changes nothing; not negates the media type together with the features after and.
  if (word == "not" || word == "only") {
    negated = word == "not";
    word = take_word(rest);
  }
  if (word.empty()) return std::nullopt;
  // Only all and screen match: print or an unknown type is false, not unknown.
  bool holds = word == "all" || word == "screen";
  if (!rest.empty()) {
    // The features after a media type must follow and; allow_or is false, so "screen and (a) or
    // (b)" is unknown.
    if (take_word(rest) != "and") return std::nullopt;
    const Truth more = condition(rest, media_feature, false);
    if (!more) return std::nullopt;
    holds = holds && *more;
  }
  return negated ? !holds : holds;
}

Truth supports_term(std::string_view inner) {
  inner = trim_css_space(inner);
  std::size_t name_end = 0;
  while (name_end < inner.size() && is_name_char(inner[name_end])) ++name_end;
  // Only selector(), font-tech() and font-format() hold, whatever their arguments; any other
  // function is false.
  if (name_end > 0 && name_end < inner.size() && inner[name_end] == '(') {
    const std::string name = ascii_lower(inner.substr(0, name_end));
    return name == "selector" || name == "font-tech" || name == "font-format";
  }
  const std::size_t colon = inner.find(':');
  // A declaration holds when it has a property name and a value: (display: grid) is true,
  // (display:) false.
  if (colon == std::string_view::npos || colon == 0) return false;
  return !trim_css_space(inner.substr(colon + 1)).empty();
}

}  // namespace

bool media_matches(std::string_view queries) {
  if (trim_css_space(queries).empty()) return true;
  for (std::string_view query : split_commas(queries))
    if (media_query(query).value_or(false)) return true;
  return false;
}

bool supports_matches(std::string_view text) {
  return condition(text, supports_term, true).value_or(false);
}

}  // namespace lf
