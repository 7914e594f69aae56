// The colour scheme a page asks for, read from its HTML. Every expectation is what Chromium
// painted under the same page in a window of its own (white, or its dark canvas); none where the
// HTML names no scheme (Chromium paints white unless a style sheet the HTML does not show asks
// for dark).
#include "commands/capture/page_color_scheme.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

namespace lf {
namespace {

TEST(PageColorScheme, ReadAsTheBrowserReadsIt) {
  const auto light = ColorScheme::light;
  const auto dark = ColorScheme::dark;
  const std::optional<ColorScheme> none;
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
  };
  for (const auto& [head, root, expected] : cases) {
    const std::string page = "<!doctype html><html " + root + "><head>" + head +
                             "<title>t</title></head><body><p>Words.</p></body></html>";
    EXPECT_EQ(page_color_scheme(HtmlDocument::parse(page)), expected) << page;
  }
  // A meta element in the body counts too.
  EXPECT_EQ(page_color_scheme(HtmlDocument::parse("<p>Words.</p>" + meta_dark)), dark);
}

}  // namespace
}  // namespace lf
