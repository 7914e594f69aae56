#include "commands/capture/page_color_scheme.h"

#include <array>
#include <string>
#include <tuple>
#include <vector>

namespace lf {

namespace {

// A `color-scheme` value as a browser that prefers light uses it. `normal` leaves the choice to
// the color-scheme meta element.
enum class SchemeValue { invalid, normal, light, dark };

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trim_ascii_space(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A CSS keyword in lower case: letters, digits, '-', '_' and non-ASCII characters, not led by a
// digit (nor by '-' and a digit).
bool is_keyword(std::string_view token) {
  const std::string_view rest = token.starts_with('-') ? token.substr(1) : token;
  if (rest.empty() || (rest.front() >= '0' && rest.front() <= '9')) return false;
  for (char c : rest) {
    const bool name = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                      (c & 0x80) != 0;
    if (!name) return false;
  }
  return true;
}

// normal | [ light | dark | <custom keyword> ]+ && only? (or a keyword of every property).
SchemeValue read_scheme_value(std::string_view value) {
  constexpr std::string_view kAlone[] = {"normal", "initial", "inherit",
                                         "unset",  "revert",  "revert-layer"};
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < value.size();) {
    if (is_ascii_space(value[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < value.size() && !is_ascii_space(value[end])) ++end;
    tokens.push_back(ascii_lower(value.substr(i, end - i)));
    i = end;
  }
  bool dark = false, light = false;
  std::size_t only = 0;
  for (const auto& token : tokens) {
    if (!is_keyword(token)) return SchemeValue::invalid;
    for (std::string_view alone : kAlone)
      if (token == alone) return tokens.size() == 1 ? SchemeValue::normal : SchemeValue::invalid;
    only += token == "only";
    dark = dark || token == "dark";
    light = light || token == "light";
  }
  if (tokens.size() == only || only > 1) return SchemeValue::invalid;  // none, or "only" alone
  return dark && !light ? SchemeValue::dark : SchemeValue::light;
}

std::string without_comments(std::string_view css) {
  std::string out;
  for (std::size_t i = 0; i < css.size();) {
    if (css.substr(i).starts_with("/*")) {
      const std::size_t end = css.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      out += ' ';
      i = end + 2;
    } else {
      out += css[i++];
    }
  }
  return out;
}

// The position of the first of `stops` at or after `i` outside quoted strings; npos when none.
std::size_t find_outside_strings(std::string_view css, std::size_t i, std::string_view stops) {
  char quote = 0;
  for (; i < css.size(); ++i) {
    const char c = css[i];
    if (quote) {
      if (c == '\\')
        ++i;
      else if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (stops.find(c) != std::string_view::npos) {
      return i;
    }
  }
  return std::string_view::npos;
}

// The position of the '}' closing the block opened at `open`; npos when the text ends first.
std::size_t block_end(std::string_view css, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i != std::string_view::npos;
       i = find_outside_strings(css, i + 1, "{}")) {
    depth += css[i] == '{' ? 1 : -1;
    if (depth == 0) return i;
  }
  return std::string_view::npos;
}

// One `color-scheme` declaration that applies to the root element, and how it ranks.
struct RootDeclaration {
  bool important = false;
  bool inline_style = false;
  std::array<unsigned, 3> specificity{};
  SchemeValue value = SchemeValue::invalid;
};

bool outranks(const RootDeclaration& a, const RootDeclaration& b) {
  return std::tie(a.important, a.inline_style, a.specificity) >=
         std::tie(b.important, b.inline_style, b.specificity);
}

// Calls `found(value, important)` for each usable `color-scheme` declaration, in order.
template <class Found>
void color_scheme_declarations(std::string_view declarations, Found found) {
  for (std::size_t i = 0; i <= declarations.size();) {
    std::size_t end = find_outside_strings(declarations, i, ";");
    if (end == std::string_view::npos) end = declarations.size();
    const std::string_view declaration = declarations.substr(i, end - i);
    i = end + 1;
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos ||
        ascii_lower(trim_ascii_space(declaration.substr(0, colon))) != "color-scheme")
      continue;
    std::string_view value = trim_ascii_space(declaration.substr(colon + 1));
    bool important = false;
    if (const std::size_t bang = value.rfind('!'); bang != std::string_view::npos &&
        ascii_lower(trim_ascii_space(value.substr(bang + 1))) == "important") {
      important = true;
      value = value.substr(0, bang);
    }
    // A value that does not read drops the declaration, as in a browser.
    const SchemeValue scheme = read_scheme_value(value);
    if (scheme != SchemeValue::invalid) found(scheme, important);
  }
}

// Calls `rule(selector, declarations)` for each style rule at the top level of a style sheet.
// At-rules are skipped with their blocks: their conditions cannot be judged here.
template <class Rule>
void for_each_style_rule(std::string_view css, Rule rule) {
  std::size_t i = 0;
  while (i < css.size()) {
    const std::size_t stop = find_outside_strings(css, i, "{;");
    if (stop == std::string_view::npos) return;
    const std::string_view prelude = trim_ascii_space(css.substr(i, stop - i));
    if (css[stop] == ';') {
      i = stop + 1;
      continue;
    }
    const std::size_t end = block_end(css, stop);
    const std::string_view block =
        css.substr(stop + 1, (end == std::string_view::npos ? css.size() : end) - stop - 1);
    if (!prelude.empty() && !prelude.starts_with('@')) rule(prelude, block);
    if (end == std::string_view::npos) return;
    i = end + 1;
  }
}

// The value of the root element's `color-scheme` as the cascade settles it: !important first,
// then the style attribute, then the most specific selector, then the later rule.
SchemeValue root_scheme(const HtmlDocument& document) {
  document.start_text_scan();
  const HtmlElement root{0};
  RootDeclaration best;
  auto consider = [&](RootDeclaration candidate) {
    if (best.value == SchemeValue::invalid || outranks(candidate, best)) best = candidate;
  };
  for (HtmlElement style : document.select("style")) {
    const std::string css =
        without_comments(document.text_of(style, HtmlDocument::WHOLE_TEXT).text);
    for_each_style_rule(css, [&](std::string_view selectors, std::string_view declarations) {
      std::vector<RootDeclaration> found;
      color_scheme_declarations(declarations, [&](SchemeValue value, bool important) {
        found.push_back({important, false, {}, value});
      });
      if (found.empty()) return;
      const auto specificity = document.root_match(selectors);
      if (!specificity) return;
      for (RootDeclaration declaration : found) {
        declaration.specificity = *specificity;
        consider(declaration);
      }
    });
  }
  if (auto style = document.attribute(root, "style"))
    color_scheme_declarations(*style, [&](SchemeValue value, bool important) {
      consider({important, true, {}, value});
    });
  return best.value;
}

}  // namespace

CanvasColor canvas_color(ColorScheme scheme) {
  // Chromium's dark canvas, as its own screenshots paint it.
  if (scheme == ColorScheme::dark) return {0x12, 0x12, 0x12};
  return {0xff, 0xff, 0xff};
}

std::optional<ColorScheme> page_color_scheme(const HtmlDocument& document) {
  if (document.element_count() == 0) return std::nullopt;
  switch (root_scheme(document)) {
    case SchemeValue::dark: return ColorScheme::dark;
    case SchemeValue::light: return ColorScheme::light;
    case SchemeValue::invalid:
    case SchemeValue::normal: break;
  }
  // The root leaves the choice to the first color-scheme meta element whose value reads.
  for (HtmlElement meta : document.select("meta")) {
    const auto name = document.attribute(meta, "name");
    const auto content = document.attribute(meta, "content");
    if (!name || !content || ascii_lower(*name) != "color-scheme") continue;
    const SchemeValue value = read_scheme_value(*content);
    if (value == SchemeValue::dark) return ColorScheme::dark;
    if (value == SchemeValue::light) return ColorScheme::light;
    if (value == SchemeValue::normal) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace lf
