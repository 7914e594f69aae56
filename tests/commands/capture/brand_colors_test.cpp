/*
 * Pins down how brand colours are read from CSS and pages. normalize_color turns one value into a
 * canonical colour or an empty string, and trim_css_value strips the quotes and semicolons around
 * a value. scan_css_colors appends colours found in raw CSS text to a list, and
 * extract_brand_colors gathers them from a parsed HtmlDocument. The expected values serve as the
 * rules for the edge cases.
 */
#include "commands/capture/brand_colors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lf {
namespace {

using Strings = std::vector<std::string>;

TEST(BrandColors, NormalizeColor) {
  // Short hex doubles each digit (#abc gives #aabbcc), and eight digits drop the last two. An rgb
  // channel above 255 clamps to ff, but a negative one gives nothing. Only lower-case rgb( with
  // comma-separated whole numbers counts. "#xyz" shows that normalize_color does not check for hex
  // digits.
  const std::pair<const char*, const char*> cases[] = {
      {"#4F46E5", "#4F46E5"},          {"#abc", "#aabbcc"},
      {"#abcd", "#aabbccdd"},          {"#aabbccdd", "#aabbcc"},
      {"#abcde", ""},                  {"#abcdefa", ""},
      {"##fff", "#ffffff"},            {"#", ""},
      {"#xyz", "#xxyyzz"},             {"  #AbC  ", "#AAbbCC"},
      {"rgb(300, -1, 20)", ""},        {"rgb(300, 0, 20)", "#ff0014"},
      {"rgba(99, 102, 241, 0.5)", "#6366f1"}, {"rgb(99 102 241)", ""},
      {"rgb(99.5, 1, 2)", ""},         {"rgb(+1, 2, 3)", "#010203"},
      {"rgb(4294967295,0,0)", "#ff0000"}, {"rgb(4294967296,0,0)", ""},
      {"rgb(1,2)", ""},                {"rgb(,1,2)", ""},
      {"rgba(rgb(1,2,3))", "#010203"},  {"RGB(1,2,3)", ""},
      {"Red", "red"},                  {"TRANSPARENT", "transparent"},
      {"navy", ""},                    {"'red';", "red"},
      {"red ;", ""},                   {"\"grey\"", "grey"},
      {"magenta", "magenta"},          {"", ""},
      {"#\xC3\xA9\xC3\xA9", ""},       // digits that are not ASCII give no colour
  };
  // The input is streamed into the failure message so a failing case names itself.
  for (const auto& [input, expected] : cases) EXPECT_EQ(normalize_color(input), expected) << input;
}

TEST(BrandColors, TrimCssValue) {
  EXPECT_EQ(trim_css_value("'red';"), "red");
  EXPECT_EQ(trim_css_value("\";'x y';\""), "x y");
  // Only quotes and semicolons at the ends are stripped, so the spaces around "red" stay.
  EXPECT_EQ(trim_css_value(" red ;"), " red ");
  EXPECT_EQ(trim_css_value(";;"), "");
}

// colors is taken by value so a test can seed it. The seeded list plus the new finds comes back.
Strings scan(const std::string& css, Strings colors = {}) {
  scan_css_colors(css, colors);
  return colors;
}

TEST(BrandColors, ScanCssColors) {
  EXPECT_EQ(scan("a{color:#333}b{background:rgb(10,20,30)}c{border-color:rgba(1,2,3,.4)}"),
            (Strings{"#333333", "#0a141e", "#010203"}));
  EXPECT_EQ(scan("a{color:rgb(1,1,1)} b{color:rgb(2,2,2)}"), (Strings{"#010101", "#020202"}));
  EXPECT_EQ(scan("a{color:RGB(1,2,3)}"), Strings{});
  EXPECT_EQ(scan("a{fill:url(#icon)}"), Strings{});
  // The scanner reads a run of hex digits after '#': "face" is four digits and expands to eight,
  // while "icon" yields none.
  EXPECT_EQ(scan("a{fill:url(#face)}"), Strings{"#ffaaccee"});
  EXPECT_EQ(scan("#12#abc"), Strings{"#aabbcc"});         // a '#' right after a run starts anew
  EXPECT_EQ(scan("#abcrgb(1,2,3)"), (Strings{"#aabbcc", "#010203"}));
  EXPECT_EQ(scan("#123456789"), Strings{});               // nine digits: not tried
  EXPECT_EQ(scan("#12345"), Strings{});                    // five digits normalise to nothing
  EXPECT_EQ(scan("rgb(1,2,3 #fff"), Strings{});           // no ')': nothing, scan ends
  EXPECT_EQ(scan("rgba(#fff,1,2)"), Strings{});           // inside the parentheses is skipped
  // Duplicates are skipped by exact text, so #FFF, expanded to #FFFFFF, is kept beside #ffffff.
  EXPECT_EQ(scan("#fff #FFF #ffffff", {"#ffffff"}), (Strings{"#ffffff", "#FFFFFF"}));
}

Strings colors_of(const std::string& html) {
  return extract_brand_colors(HtmlDocument::parse(html));
}

TEST(BrandColors, ExtractFromPage) {
  EXPECT_EQ(colors_of("<meta name='theme-color' content='#4F46E5'><style>a{color:#4f46e5}</style>"),
            (Strings{"#4F46E5", "#4f46e5"}));
  EXPECT_EQ(colors_of("<meta name='theme-color' content='#111'>"
                      "<style>a{color:#222}b{color:#333}</style><style>c{color:#444}d{color:#555}</style>"),
            (Strings{"#111111", "#222222", "#333333"}));
  // The meta without content adds nothing, while inline styles on both header and nav count.
  EXPECT_EQ(colors_of("<meta name='theme-color' content=\"'red';\"><meta name='theme-color'>"
                      "<header style='background: rgb(1,2,3)'><nav style='color:#abc'></nav></header>"),
            (Strings{"red", "#010203", "#aabbcc"}));
  EXPECT_EQ(colors_of("<button style='color:#abc' class='btn-primary cta'>Go</button>"),
            Strings{"#aabbcc"});
  // The inline style of the element classed with "logo" counts, but a plain paragraph's does not.
  EXPECT_EQ(colors_of("<div class='my-logo-box' style='color:#123'></div><p style='color:#456'>x</p>"),
            Strings{"#112233"});
  // The meta name is matched case-sensitively, so "Theme-Color" is ignored.
  EXPECT_EQ(colors_of("<meta name='Theme-Color' content='#abc'><p>no colours</p>"), Strings{});
  EXPECT_EQ(colors_of(""), Strings{});
}

}  // namespace
}  // namespace lf
