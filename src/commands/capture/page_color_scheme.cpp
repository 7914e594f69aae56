#include "commands/capture/page_color_scheme.h"

#include "commands/capture/css_conditions.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace lf {

namespace {

// A `color-scheme` value as a browser that prefers light uses it. `normal` leaves the choice to
// the color-scheme meta element.
enum class SchemeValue { invalid, normal, light, dark };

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
    if (is_css_space(value[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < value.size() && !is_css_space(value[end])) ++end;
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

// The text without its comments (a "/*" inside a string is no comment).
std::string without_comments(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  char quote = 0;
  for (std::size_t i = 0; i < css.size(); ++i) {
    const char c = css[i];
    if (quote) {
      out += c;
      if (c == '\\' && i + 1 < css.size()) out += css[++i];
      else if (c == quote || c == '\n') quote = 0;  // a line break ends a string, as in CSS
    } else if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      const std::size_t end = css.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      out += ' ';
      i = end + 1;
    } else {
      if (c == '"' || c == '\'') quote = c;
      out += c;
    }
  }
  return out;
}

// The position of the first of `stops` at or after `i` that is outside strings and outside
// every (), [] and {} block opened after `i`; npos when the text ends first. An unquoted url()
// is a block too, so its ';' and braces stop nothing.
std::size_t find_stop(std::string_view css, std::size_t i, std::string_view stops) {
  std::string closers;
  char quote = 0;
  for (; i < css.size(); ++i) {
    const char c = css[i];
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote || c == '\n') quote = 0;
    } else if (c == '\\') {
      ++i;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (closers.empty() && stops.find(c) != std::string_view::npos) {
      return i;
    } else if (c == '(' || c == '[' || c == '{') {
      closers += c == '(' ? ')' : c == '[' ? ']' : '}';
    } else if (!closers.empty() && c == closers.back()) {
      closers.pop_back();
    }
  }
  return std::string_view::npos;
}

// The name of the at-rule a prelude begins with, in lower case ("" for a style rule), and the
// prelude after it.
std::pair<std::string, std::string_view> at_rule(std::string_view prelude) {
  if (!prelude.starts_with('@')) return {};
  std::size_t end = 1;
  while (end < prelude.size() && !is_css_space(prelude[end]) && prelude[end] != '(' &&
         prelude[end] != '"' && prelude[end] != '\'')
    ++end;
  return {ascii_lower(prelude.substr(1, end - 1)), trim_css_space(prelude.substr(end))};
}

// Nested rules and conditional blocks deeper than this are not read (a page never nests near
// so deep; it keeps the reading's stack small).
constexpr int max_depth = 32;

// A cascade layer's place: its index among its parent's layers at each level, then `unlayered`
// for rules directly in it. Rules outside every layer have just `unlayered`.
using LayerPlace = std::vector<unsigned>;
constexpr unsigned unlayered = ~0u;

// One `color-scheme` declaration that applies to the root element, and how it ranks.
struct RootDeclaration {
  bool important = false;
  bool inline_style = false;
  LayerPlace layer{unlayered};
  std::array<unsigned, 3> specificity{};
  SchemeValue value = SchemeValue::invalid;
};

// Whether `a` wins over `b`, which came before it: importance, then the style attribute, then
// the layer (later layers and unlayered rules win, and the other way round for !important),
// then the specificity; a tie goes to the later one.
bool outranks(const RootDeclaration& a, const RootDeclaration& b) {
  if (a.important != b.important) return a.important;
  if (a.inline_style != b.inline_style) return a.inline_style;
  if (a.layer != b.layer) return (a.layer > b.layer) != a.important;
  return a.specificity >= b.specificity;
}

// Calls `found(value, important)` for a usable `color-scheme` declaration.
template <class Found>
void color_scheme_declaration(std::string_view declaration, Found found) {
  const std::size_t colon = declaration.find(':');
  if (colon == std::string_view::npos ||
      ascii_lower(trim_css_space(declaration.substr(0, colon))) != "color-scheme")
    return;
  std::string_view value = trim_css_space(declaration.substr(colon + 1));
  bool important = false;
  if (const std::size_t bang = value.rfind('!'); bang != std::string_view::npos &&
      ascii_lower(trim_css_space(value.substr(bang + 1))) == "important") {
    important = true;
    value = value.substr(0, bang);
  }
  // A value that does not read drops the declaration, as in a browser.
  const SchemeValue scheme = read_scheme_value(value);
  if (scheme != SchemeValue::invalid) found(scheme, important);
}

constexpr std::size_t max_nested_selectors = 64 * 1024;

// The selectors `&<compound>` nested in `parents` make when they name the same element: the
// root can match no other. Empty when none does.
std::string nested_selectors(std::string_view parents, std::string_view nested) {
  std::string out;
  for (std::size_t i = 0; i <= nested.size();) {
    std::size_t end = find_stop(nested, i, ",");
    if (end == std::string_view::npos) end = nested.size();
    const std::string_view one = trim_css_space(nested.substr(i, end - i));
    i = end + 1;
    if (!one.starts_with('&')) continue;
    const std::string_view rest = one.substr(1);
    if (rest.find_first_of(" \t\n\r\f>+~&") != std::string_view::npos) continue;
    for (std::size_t p = 0; p <= parents.size();) {
      std::size_t stop = find_stop(parents, p, ",");
      if (stop == std::string_view::npos) stop = parents.size();
      const std::string_view parent = trim_css_space(parents.substr(p, stop - p));
      p = stop + 1;
      if (parent.empty()) continue;
      // Every parent with every nested selector: bounded, so that the pairs of two long lists
      // cannot grow with the square of the sheet.
      if (out.size() + parent.size() + rest.size() > max_nested_selectors) return out;
      if (!out.empty()) out += ", ";
      out.append(parent).append(rest);
    }
  }
  return out;
}

// Reads style sheets for the declarations of `color-scheme` that reach the root element.
class CascadeReader {
 public:
  explicit CascadeReader(const HtmlDocument& root) : root_(root) {}

  void read_sheet(std::string_view text, const std::optional<std::string>& layer) {
    const std::string css = without_comments(text);
    LayerPlace place{unlayered};
    if (layer) place = layer_place({}, *layer);
    const std::string_view view = css;
    for (std::size_t i = 0; i < view.size();) i = rules(view, i, place, 0);
  }

  void read_style_attribute(std::string_view style) {
    const std::string css = without_comments(style);
    const std::string_view view = css;
    for (std::size_t i = 0; i <= view.size();) {
      std::size_t end = find_stop(view, i, ";");
      if (end == std::string_view::npos) end = view.size();
      color_scheme_declaration(view.substr(i, end - i), [&](SchemeValue value, bool important) {
        consider({important, true, {unlayered}, {}, value});
      });
      i = end + 1;
    }
  }

  SchemeValue value() const { return best_.value; }

 private:
  const HtmlDocument& root_;
  RootDeclaration best_;
  std::map<std::string, LayerPlace> layers_;
  std::map<LayerPlace, unsigned> children_;
  unsigned anonymous_ = 0;

  void consider(const RootDeclaration& candidate) {
    if (best_.value == SchemeValue::invalid || outranks(candidate, best_)) best_ = candidate;
  }

  // The place of the layer `name` (dotted; "" for a new anonymous one) inside `parent`.
  LayerPlace layer_place(const LayerPlace& parent, std::string_view name) {
    LayerPlace place(parent.begin(), parent.end() - (parent.empty() ? 0 : 1));
    std::vector<std::string> parts;
    if (name.empty()) {
      parts.push_back("\x01" + std::to_string(anonymous_++));  // a name no sheet can write
    } else {
      for (std::size_t i = 0; i <= name.size();) {
        std::size_t dot = name.find('.', i);
        if (dot == std::string_view::npos) dot = name.size();
        parts.emplace_back(trim_css_space(name.substr(i, dot - i)));
        i = dot + 1;
      }
    }
    for (const auto& part : parts) {
      std::string key;  // the parent's place, then the name
      for (const unsigned index : place) key += std::to_string(index) + "/";
      key += "|" + part;
      auto [at, fresh] = layers_.try_emplace(key);
      if (fresh) {
        at->second = place;
        at->second.push_back(children_[place]++);
      }
      place = at->second;
    }
    place.push_back(unlayered);
    return place;
  }

  // Reads rules from `i` up to the '}' that closes their block, or to the end; returns the
  // position after it.
  std::size_t rules(std::string_view css, std::size_t i, const LayerPlace& layer, int depth) {
    while (i < css.size()) {
      const std::size_t stop = find_stop(css, i, "{;}");
      if (stop == std::string_view::npos) return css.size();
      const std::string_view prelude = trim_css_space(css.substr(i, stop - i));
      if (css[stop] == '}') return stop + 1;
      const auto [name, condition] = at_rule(prelude);
      if (css[stop] == ';') {
        if (name == "layer")
          for (std::size_t k = 0; k <= condition.size();) {
            std::size_t comma = condition.find(',', k);
            if (comma == std::string_view::npos) comma = condition.size();
            const std::string_view one = trim_css_space(condition.substr(k, comma - k));
            if (!one.empty()) layer_place(layer, one);
            k = comma + 1;
          }
        i = stop + 1;
        continue;
      }
      if (depth >= max_depth) {
        i = skip_block(css, stop);
      } else if (name.empty()) {
        i = declarations(css, stop + 1, std::string(prelude), layer, depth + 1);
      } else if ((name == "media" && media_matches(condition)) ||
                 (name == "supports" && supports_matches(condition))) {
        i = rules(css, stop + 1, layer, depth + 1);
      } else if (name == "layer") {
        i = rules(css, stop + 1, layer_place(layer, condition), depth + 1);
      } else {
        i = skip_block(css, stop);  // @font-face, @keyframes, @container, @scope and the like
      }
    }
    return css.size();
  }

  static std::size_t skip_block(std::string_view css, std::size_t open) {
    const std::size_t end = find_stop(css, open + 1, "}");
    return end == std::string_view::npos ? css.size() : end + 1;
  }

  // Reads the declarations of a style rule for `selectors` (empty: none that the root matches),
  // with the rules nested in them, from `i` to the end of their block; returns the position
  // after it.
  std::size_t declarations(std::string_view css, std::size_t i, const std::string& selectors,
                           const LayerPlace& layer, int depth) {
    std::optional<std::optional<std::array<unsigned, 3>>> match;  // asked once, when needed
    while (i <= css.size()) {
      const std::size_t stop = find_stop(css, i, ";{}");
      const std::size_t end = stop == std::string_view::npos ? css.size() : stop;
      const std::string_view text = css.substr(i, end - i);
      if (stop != std::string_view::npos && css[stop] == '{') {
        const std::string_view prelude = trim_css_space(text);
        const auto [name, condition] = at_rule(prelude);
        if (depth >= max_depth) {
          i = skip_block(css, stop);
        } else if ((name == "media" && media_matches(condition)) ||
                   (name == "supports" && supports_matches(condition))) {
          i = declarations(css, stop + 1, selectors, layer, depth + 1);
        } else if (name.empty()) {
          i = declarations(css, stop + 1, nested_selectors(selectors, prelude), layer, depth + 1);
        } else {
          i = skip_block(css, stop);
        }
        continue;
      }
      color_scheme_declaration(text, [&](SchemeValue value, bool important) {
        if (!match) match = selectors.empty() ? std::nullopt : root_.root_match(selectors);
        if (*match) consider({important, false, layer, **match, value});
      });
      if (stop == std::string_view::npos) return css.size();
      i = stop + 1;
      if (css[stop] == '}') return i;
    }
    return css.size();
  }
};

// Whether a style or link element's `type` names CSS.
bool css_type(const std::optional<std::string>& type) {
  return !type || type->empty() || ascii_lower(trim_css_space(*type)) == "text/css";
}

// Whether the element's `media` attribute holds.
bool media_holds(const HtmlDocument& document, HtmlElement element) {
  const auto media = document.attribute(element, "media");
  return !media || media_matches(without_comments(*media));
}

// The value of the root element's `color-scheme` in the HTML alone: its style elements, then
// its style attribute.
SchemeValue root_scheme(const HtmlDocument& document) {
  CascadeReader reader(document);
  for (const auto& sheet : page_style_sheets(document).sheets)
    if (!sheet.linked) reader.read_sheet(sheet.text, std::nullopt);
  if (auto style = document.attribute(HtmlElement{0}, "style"))
    reader.read_style_attribute(*style);
  return reader.value();
}

// The root element alone, as markup: what its selectors are matched against.
std::string root_markup(const std::vector<std::pair<std::string, std::string>>& attributes) {
  std::string out = "<html";
  for (const auto& [name, value] : attributes) {
    out += ' ' + name + "=\"";
    for (char c : value) {
      if (c == '&') out += "&amp;";
      else if (c == '"') out += "&quot;";
      else out += c;
    }
    out += '"';
  }
  return out + "></html>";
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

bool PageStyleSheets::has_linked_sheet() const {
  for (const auto& sheet : sheets)
    if (sheet.linked) return true;
  return false;
}

PageStyleSheets page_style_sheets(const HtmlDocument& document) {
  PageStyleSheets out;
  if (document.element_count() == 0) return out;
  document.start_text_scan();
  out.root_attributes = document.attributes(HtmlElement{0});
  for (HtmlElement base : document.select("base[href]")) {
    out.base_href = document.attribute(base, "href");
    break;
  }
  // Sheets with a title belong to a named set: the first such title names the one applied.
  std::optional<std::string> preferred;
  std::vector<std::pair<HtmlElement, bool>> elements;  // and whether it is a link
  for (HtmlElement link : document.select("link")) elements.emplace_back(link, true);
  for (HtmlElement style : document.select("style")) elements.emplace_back(style, false);
  std::sort(elements.begin(), elements.end(),
            [](const auto& a, const auto& b) { return a.first.index < b.first.index; });
  for (const auto& [element, linked] : elements) {
    if (linked) {
      const std::string rel = ascii_lower(document.attribute(element, "rel").value_or(""));
      bool stylesheet = false, alternate = false;
      for (std::size_t i = 0; i < rel.size();) {
        std::size_t end = i;
        while (end < rel.size() && !is_css_space(rel[end])) ++end;
        const std::string_view token = std::string_view(rel).substr(i, end - i);
        stylesheet = stylesheet || token == "stylesheet";
        alternate = alternate || token == "alternate";
        i = end + 1;
      }
      if (!stylesheet || alternate || document.attribute(element, "disabled")) continue;
    }
    if (!css_type(document.attribute(element, "type")) || !media_holds(document, element))
      continue;
    if (const auto title = document.attribute(element, "title"); title && !title->empty()) {
      if (!preferred) preferred = *title;
      if (*title != *preferred) continue;
    }
    if (linked) {
      const std::string href(trim_css_space(document.attribute(element, "href").value_or("")));
      if (!href.empty()) out.sheets.push_back({true, href});
    } else {
      out.sheets.push_back({false, document.text_of(element, HtmlDocument::WHOLE_TEXT).text});
    }
  }
  return out;
}

std::vector<StyleImport> style_imports(std::string_view text, std::size_t limit) {
  std::vector<StyleImport> out;
  const std::string css = without_comments(text);
  const std::string_view view = css;
  for (std::size_t i = 0; i < view.size() && out.size() < limit;) {
    const std::size_t stop = find_stop(view, i, "{;}");
    if (stop == std::string_view::npos || view[stop] != ';') break;
    const auto [name, rest_of_rule] = at_rule(trim_css_space(view.substr(i, stop - i)));
    i = stop + 1;
    if (name == "charset" || name == "layer") continue;
    if (name != "import") break;  // imports come before every other rule
    std::string_view rest = rest_of_rule;
    std::string url;
    const bool function = ascii_lower(rest.substr(0, 4)) == "url(";
    if (function) rest = trim_css_space(rest.substr(4));
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
      const char quote = rest.front();
      std::size_t k = 1;
      for (; k < rest.size() && rest[k] != quote && rest[k] != '\n'; ++k) {
        if (rest[k] == '\\' && k + 1 < rest.size()) ++k;
        url += rest[k];
      }
      rest = trim_css_space(rest.substr(std::min(k + 1, rest.size())));
      if (function) {
        if (!rest.starts_with(')')) continue;
        rest = trim_css_space(rest.substr(1));
      }
    } else if (function) {
      const std::size_t close = rest.find(')');
      if (close == std::string_view::npos) continue;
      url = std::string(trim_css_space(rest.substr(0, close)));
      rest = trim_css_space(rest.substr(close + 1));
    } else {
      continue;
    }
    StyleImport import{url, std::nullopt};
    const std::string lowered = ascii_lower(rest.substr(0, 6));
    if (lowered.starts_with("layer(")) {
      const std::size_t close = rest.find(')');
      if (close == std::string_view::npos) continue;
      import.layer = std::string(trim_css_space(rest.substr(6, close - 6)));
      if (import.layer->empty()) continue;  // layer() names nothing: the rule is dropped
      rest = trim_css_space(rest.substr(close + 1));
    } else if (lowered.starts_with("layer") &&
               (rest.size() == 5 || is_css_space(rest[5]) || rest[5] == ',')) {
      import.layer = "";
      rest = trim_css_space(rest.substr(5));
    }
    if (ascii_lower(rest.substr(0, 9)) == "supports(") {
      const std::size_t close = find_stop(rest, 9, ")");
      if (close == std::string_view::npos) continue;
      const std::string_view inner = trim_css_space(rest.substr(9, close - 9));
      const bool bare = !inner.starts_with('(') && ascii_lower(inner.substr(0, 4)) != "not " &&
                        inner.find(':') != std::string_view::npos && inner.find('(') > inner.find(':');
      if (!supports_matches(bare ? "(" + std::string(inner) + ")" : std::string(inner))) continue;
      rest = trim_css_space(rest.substr(close + 1));
    }
    if (!media_matches(rest) || url.empty()) continue;
    out.push_back(std::move(import));
  }
  return out;
}

ColorScheme scheme_of_style_sheets(
    const std::vector<std::pair<std::string, std::string>>& root_attributes,
    const std::vector<StyleSheetText>& sheets) {
  const HtmlDocument root = HtmlDocument::parse(root_markup(root_attributes));
  CascadeReader reader(root);
  for (const auto& sheet : sheets) reader.read_sheet(sheet.css, sheet.layer);
  for (const auto& [name, value] : root_attributes)
    if (name == "style") {
      reader.read_style_attribute(value);
      break;
    }
  return reader.value() == SchemeValue::dark ? ColorScheme::dark : ColorScheme::light;
}

}  // namespace lf
