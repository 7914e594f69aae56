// The colour scheme a page asks for, read from its HTML. Every expectation is what Chromium
// painted under the same page in a window of its own (white, or its dark canvas); none where the
// HTML names no scheme (Chromium paints white unless a style sheet the HTML does not show asks
// for dark).
#include "commands/capture/page_color_scheme.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>
#include <string>
#include <tuple>

namespace lf {
namespace {

// Each case puts head markup and root-element attributes into a small page and expects the scheme
// that page_color_scheme reads; the comments inside the table group the rules being pinned.
TEST(PageColorScheme, ReadAsTheBrowserReadsIt) {
  // In the cases, content that lists light beside dark, or an unknown word such as foo, reads as
  // light; a list of dark alone, such as "dark", "only dark" or " DARK ", reads as dark.
  const auto light = ColorScheme::light;
  const auto dark = ColorScheme::dark;
  // An empty optional means the page names no scheme, which differs from an explicit light.
  const std::optional<ColorScheme> none;
  // Reused after another meta element: the first meta whose content reads decides, so "normal"
  // before it yields none, while an empty or comma-separated content before it leaves dark to
  // decide.
  const std::string meta_dark = R"(<meta name="color-scheme" content="dark">)";
  // The page's head, the root element's attributes, the scheme.
  const std::tuple<std::string, std::string, std::optional<ColorScheme>> cases[] = {
      {"", "", none},
      {meta_dark, "", dark},
      {R"(<meta name="color-scheme" content="light dark">)", "", light},
      {R"(<meta name="color-scheme" content="dark light">)", "", light},
      {R"(<meta name="color-scheme" content="only dark">)", "", dark},
      {R"(<meta name="COLOR-SCHEME" content=" DARK ">)", "", dark},
      {R"(<meta name="color-scheme" content="normal">)", "", none},
      {R"(<meta name="color-scheme" content="normal">)" + meta_dark, "", none},
      {R"(<meta name="color-scheme" content="foo">)", "", light},
      // A value that does not read passes the choice on to the next meta element.
      {R"(<meta name="color-scheme" content="normal dark">)", "", none},
      {R"(<meta name="color-scheme" content="dark, light">)" + meta_dark, "", dark},
      {R"(<meta name="color-scheme" content="">)" + meta_dark, "", dark},
      {meta_dark + R"(<meta name="color-scheme" content="light">)", "", dark},
      {"<style>:root{color-scheme:dark}</style>", "", dark},
      {"<style>html { color-scheme: dark; }</style>", "", dark},
      {"", R"(style="color-scheme:dark")", dark},
      {"<style>body{color-scheme:dark}</style>", "", none},
      {"<style>* { color-scheme: dark }</style>", "", dark},
      {"<style>html, body { color-scheme: dark }</style>", "", dark},
      {"<style>html.night{color-scheme:dark}</style>", R"(class="night")", dark},
      {"<style>/* a */ :root{/*x*/color-scheme:/*y*/dark}</style>", "", dark},
      {"<style>@media (prefers-color-scheme: dark) { :root { color-scheme: dark } }</style>", "",
       none},
      {R"(<link rel="stylesheet" href="dark.css">)", "", none},
      // The root's own declaration decides over the meta element, except `normal`.
      {meta_dark + "<style>:root{color-scheme:light}</style>", "", light},
      {meta_dark + "<style>:root{color-scheme:normal}</style>", "", dark},
      {meta_dark, R"(style="color-scheme: normal")", dark},
      // The cascade: importance, the style attribute, specificity, then order.
      {"<style>:root{color-scheme:dark}</style>", R"(style="color-scheme: light")", light},
      {"<style>:root{color-scheme:dark !important}</style>", R"(style="color-scheme: light")",
       dark},
      {"<style>:root{color-scheme:light} html{color-scheme:dark}</style>", "", light},
      {"<style>html{color-scheme:dark} html{color-scheme:light}</style>", "", light},
      {"<style>html{color-scheme:light}</style><style>html{color-scheme:dark}</style>", "", dark},
      {"<style>html{color-scheme:dark} html{color-scheme:dark, light}</style>", "", dark},
      // Conditions read for a 1280 px wide screen that prefers light.
      {"<style>@media screen { :root { color-scheme: dark } }</style>", "", dark},
      {"<style>@media print { :root { color-scheme: dark } }</style>", "", none},
      {"<style>@media (min-width: 1024px) { :root { color-scheme: dark } }</style>", "", dark},
      {"<style>@media (max-width: 767.98px) { :root { color-scheme: dark } }</style>", "", none},
      {"<style>@media (width >= 80em) { :root { color-scheme: dark } }</style>", "", dark},
      {"<style>@media (600px < width < 1200px) { :root { color-scheme: dark } }</style>", "",
       none},
      {"<style>@media not (prefers-color-scheme: dark) { :root { color-scheme: dark } }</style>",
       "", dark},
      {"<style>@media (prefers-color-scheme: light) { html { color-scheme: dark } }</style>", "",
       dark},
      {"<style>@media (hologram: yes) { html { color-scheme: dark } }</style>", "", none},
      {"<style>@media screen, (monochrome) { html { color-scheme: dark } }</style>", "", dark},
      {R"~(<style media="(prefers-color-scheme: dark)">:root{color-scheme:dark}</style>)~", "",
       none},
      {R"~(<style media="screen and (min-width: 0)">:root{color-scheme:dark}</style>)~", "", dark},
      {"<style>@supports (color-scheme: dark) { :root { color-scheme: dark } }</style>", "",
       dark},
      {"<style>@supports not (display: grid) { :root { color-scheme: dark } }</style>", "", none},
      {R"(<style type="text/less">:root{color-scheme:dark}</style>)", "", none},
      {"<style>@font-face { font-family: x; src: url(x;}.woff) } :root{color-scheme:dark}</style>",
       "", dark},
      {"<style>a::after { content: \"}\" } :root{color-scheme:dark}</style>", "", dark},
      // Layers: unlayered rules and later layers win, the other way round for !important.
      {"<style>:root{color-scheme:dark} @layer base { :root{color-scheme:light} }</style>", "",
       dark},
      {"<style>@layer a, b; @layer b { :root{color-scheme:dark} } @layer a { :root{color-scheme:"
       "light} }</style>",
       "", dark},
      {"<style>@layer a { :root{color-scheme:dark !important} } :root{color-scheme:light "
       "!important}</style>",
       "", dark},
      {"<style>@layer a { @layer b { :root{color-scheme:light} } :root{color-scheme:dark} }"
       "</style>",
       "", dark},
      {"<style>@layer a { :root{color-scheme:light} } @layer a.b { :root{color-scheme:dark} }"
       "</style>",
       "", light},
      // Nested rules.
      {R"(<style>html { &[data-theme="dark"] { color-scheme: dark } }</style>)",
       R"(data-theme="dark")", dark},
      {"<style>html { .card & { color-scheme: dark } }</style>", "", none},
      {"<style>:root { @media (min-width: 1px) { color-scheme: dark } }</style>", "", dark},
      {"<style>:root { a { color: red } color-scheme: dark }</style>", "", dark},
  };
  // The root string goes straight into the html start tag and the head string before the title, so
  // every case shares the same body text.
  for (const auto& [head, root, expected] : cases) {
    // Doctype plus explicit html and head tags place the meta and style markup in the head, while
    // the later body-only call checks a meta element outside it.
    const std::string page = "<!doctype html><html " + root + "><head>" + head +
                             "<title>t</title></head><body><p>Words.</p></body></html>";
    EXPECT_EQ(page_color_scheme(HtmlDocument::parse(page)), expected) << page;
  }
  // A meta element in the body counts too.
  EXPECT_EQ(page_color_scheme(HtmlDocument::parse("<p>Words.</p>" + meta_dark)), dark);
}

}  // namespace
}  // namespace lf

namespace lf {
namespace {

// The sheets a page names, as the crawl keeps them for its screenshot mode.
TEST(PageColorScheme, KeepsTheSheetsTheBrowserApplies) {
  // Of these links, only those that apply as sheets survive: alternate, preload, print-only,
  // disabled, text/plain and the second titled set drop out, while the link in the body still
  // counts.
  const auto page = page_style_sheets(HtmlDocument::parse(
      R"(<!doctype html><html class="a" data-theme='x"y'><head><base href="/static/">)"
      R"(<link rel="stylesheet" href=" one.css "><style>p{}</style>)"
      R"(<link rel="alternate stylesheet" href="alt.css"><link rel="preload" href="pre.css">)"
      R"(<link rel="Stylesheet" media="print" href="print.css"><link rel=stylesheet disabled href=off.css>)"
      R"(<link rel="stylesheet" title="Main" href="main.css"><link rel="stylesheet" title="Other" href="other.css">)"
      R"(<link rel="stylesheet" type="text/plain" href="plain.css"></head><body>)"
      R"(<link rel="stylesheet" href="late.css"></body></html>)"));
  std::vector<std::string> texts;
  // A linked sheet's text is its href, trimmed of spaces, and a style element's text is its CSS,
  // so one list shows both in document order.
  for (const auto& sheet : page.sheets) texts.push_back((sheet.linked ? "link " : "style ") + sheet.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"link one.css", "style p{}", "link main.css",
                                             "link late.css"}));
  // The base href comes back as written, not resolved against any page address.
  EXPECT_EQ(page.base_href, "/static/");
  // Root attributes keep their order, and the single-quoted value keeps its inner double quote.
  EXPECT_EQ(page.root_attributes, (std::vector<std::pair<std::string, std::string>>{
                                      {"class", "a"}, {"data-theme", "x\"y"}}));
}

// style_imports reads @import rules only at the head of a sheet: @charset, comments and a @layer
// statement may come before, but the first style rule ends the head, so late.css is never read.
TEST(PageColorScheme, ReadsImportsAtTheHeadOfASheet) {
  // Conditions are judged for a 1280 px wide screen preferring light: d.css (print), f.css (dark
  // preference) and h.css (no grid support) drop, while e.css and g.css stay.
  const auto imports = style_imports(
      "@charset \"utf-8\"; /* c */ @layer base; @import url(a.css); @import 'b.css' layer(x);"
      "@import url(\"c.css\") layer; @import url(d.css) print; @import url(e.css) screen and "
      "(min-width: 900px); @import url(f.css) (prefers-color-scheme: dark);"
      "@import url(g.css) supports(display: grid); @import url(h.css) supports(not (display: grid));"
      "p { color: red } @import url(late.css);",
      32);
  std::vector<std::string> seen;
  // A bare layer keyword gives an empty layer name, shown as "c.css layer ", while layer(x) gives
  // "x" and no layer gives none.
  for (const auto& import : imports)
    seen.push_back(import.url + (import.layer ? " layer " + *import.layer : ""));
  EXPECT_EQ(seen, (std::vector<std::string>{"a.css", "b.css layer x", "c.css layer ", "e.css",
                                            "g.css"}));
  // The second argument caps how many imports come back: with 1, only the first of two.
  EXPECT_EQ(style_imports("@import url(a.css); @import url(b.css);", 1).size(), 1u);
}

// scheme_of_style_sheets returns a ColorScheme, not an optional: with no sheets or no matching
// rule, it falls back to light.
TEST(PageColorScheme, SettlesTheCascadeOfLinkedSheets) {
  using Attributes = std::vector<std::pair<std::string, std::string>>;
  // With no root attributes, attribute and class selectors cannot match the root.
  const Attributes none;
  // Attributes of the root element that selectors in the sheets can match: the data-theme value
  // and each class in the space-separated list.
  const Attributes themed{{"data-theme", "dark"}, {"class", "js no-touch"}};
  // Each case gives root attributes, sheets in order with an optional layer name, and the expected
  // scheme; for example, :root beats a later html rule by specificity, while two :root rules fall
  // to order.
  const std::tuple<Attributes, std::vector<StyleSheetText>, ColorScheme> cases[] = {
      {none, {}, ColorScheme::light},
      {none, {{":root{color-scheme:dark}", std::nullopt}}, ColorScheme::dark},
      {none, {{":root{color-scheme:dark}", std::nullopt}, {"html{color-scheme:light}", std::nullopt}},
       ColorScheme::dark},
      {none, {{":root{color-scheme:dark}", std::nullopt}, {":root{color-scheme:light}", std::nullopt}},
       ColorScheme::light},
      {none, {{"@media (prefers-color-scheme: dark){:root{color-scheme:dark}}", std::nullopt}},
       ColorScheme::light},
      {themed, {{"[data-theme=dark]{color-scheme:dark}", std::nullopt}}, ColorScheme::dark},
      {themed, {{"html.no-touch{color-scheme:dark}", std::nullopt}}, ColorScheme::dark},
      {none, {{"[data-theme=dark]{color-scheme:dark}", std::nullopt}}, ColorScheme::light},
      // An imported sheet in a layer loses to the unlayered sheet that imports it.
      {none, {{":root{color-scheme:light}", "base"}, {":root{color-scheme:dark}", std::nullopt}},
       ColorScheme::dark},
      {none, {{":root{color-scheme:dark}", std::nullopt}, {":root{color-scheme:light}", "base"}},
       ColorScheme::dark},
      {Attributes{{"style", "color-scheme: dark"}}, {{":root{color-scheme:light}", std::nullopt}},
       ColorScheme::dark},
  };
  // A style attribute among the root attributes outranks sheet rules, and an unlayered sheet
  // outranks a layered one whichever comes first.
  for (const auto& [root, sheets, expected] : cases) {
    // The sheet texts, joined with bars, make up the failure message.
    std::string shown;
    for (const auto& sheet : sheets) shown += sheet.css + " | ";
    EXPECT_EQ(scheme_of_style_sheets(root, sheets), expected) << shown;
  }
}

}  // namespace
}  // namespace lf
