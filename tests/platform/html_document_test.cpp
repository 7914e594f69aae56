#include "platform/html_document.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lf {
namespace {

std::vector<std::string> texts_of(const HtmlDocument& doc, const char* selector) {
  std::vector<std::string> texts;
  for (HtmlElement e : doc.select(selector)) texts.push_back(doc.text_of(e));
  return texts;
}

TEST(HtmlDocument, TextJoinsEveryTextNodeWithOneSpace) {
  const auto doc = HtmlDocument::parse("<p>Hello <b>world</b>!</p>");
  EXPECT_EQ(texts_of(doc, "p"), std::vector<std::string>{"Hello  world !"});
}

TEST(HtmlDocument, TextIncludesScriptAndStyleButNotComments) {
  const auto doc = HtmlDocument::parse(
      "<div id=a>one<!-- hidden --><script>var x = 1;</script><style>p{}</style>two</div>");
  EXPECT_EQ(texts_of(doc, "div"), std::vector<std::string>{"one var x = 1; p{} two"});
}

TEST(HtmlDocument, TextKeepsBlanksAndLineBreaksAsWritten) {
  const auto doc = HtmlDocument::parse("<h2>\n  Spaced   out \n</h2><h2><img src=x></h2>");
  EXPECT_EQ(texts_of(doc, "h2"), (std::vector<std::string>{"\n  Spaced   out \n", ""}));
}

TEST(HtmlDocument, EntitiesAreDecodedInTextAndAttributes) {
  const auto doc =
      HtmlDocument::parse("<p title=\"a &amp; b\">Fish &amp; chips &lt;3</p><p>plain</p>");
  const auto p = doc.first("p");
  ASSERT_TRUE(p);
  EXPECT_EQ(doc.text_of(*p), "Fish & chips <3");
  EXPECT_EQ(doc.attribute(*p, "title"), "a & b");
  EXPECT_EQ(doc.attribute(*p, "missing"), std::nullopt);
  const auto second = doc.select("p").at(1);
  EXPECT_EQ(doc.attribute(second, "title"), std::nullopt);
}

TEST(HtmlDocument, AttributeWithoutValueIsEmpty) {
  const auto doc = HtmlDocument::parse("<input disabled>");
  EXPECT_EQ(doc.attribute(doc.select("input").at(0), "disabled"), "");
}

TEST(HtmlDocument, SelectorsFindEachElementOnceInDocumentOrder) {
  const auto doc = HtmlDocument::parse(
      "<div class='content main'><section class=content><p>1</p><div class=content><p>2</p>"
      "</div></section></div><p>3</p><article><p>4</p></article>");
  EXPECT_EQ(texts_of(doc, "[class*='content'] p"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(texts_of(doc, "p"), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(texts_of(doc, ".main p"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(texts_of(doc, "article p"), (std::vector<std::string>{"4"}));
}

TEST(HtmlDocument, SelectorKinds) {
  const auto doc = HtmlDocument::parse(
      "<head><meta name='description' content=' about '><meta name='Description' content=x>"
      "<meta name='theme-color' content='#fff'></head>"
      "<body><a class='btn big' role=button>A</a><img alt='Site logo'><span data-price=9>B</span>"
      "<div aria-label='user rating'>C</div></body>");
  ASSERT_EQ(doc.select("meta[name='description']").size(), 1u);
  EXPECT_EQ(doc.attribute(doc.select("meta[name='description']")[0], "content"), " about ");
  EXPECT_EQ(texts_of(doc, "a.btn"), std::vector<std::string>{"A"});
  EXPECT_EQ(texts_of(doc, "a[role='button']"), std::vector<std::string>{"A"});
  EXPECT_EQ(doc.select("img[alt*='logo']").size(), 1u);
  EXPECT_TRUE(doc.select("img[alt*='Logo']").empty());  // values compare with their case
  EXPECT_EQ(texts_of(doc, "[data-price]"), std::vector<std::string>{"B"});
  EXPECT_EQ(texts_of(doc, "[aria-label*='rating']"), std::vector<std::string>{"C"});
}

TEST(HtmlDocument, UniversalSelectorStartsWithTheRoot) {
  const auto doc = HtmlDocument::parse("<title>T</title><p>x</p>");
  const auto all = doc.select("*");
  ASSERT_EQ(all.size(), doc.element_count());
  EXPECT_EQ(all.front().index, 0u);
  EXPECT_EQ(doc.text_of(all.front()), "T x");
  EXPECT_EQ(doc.text_range(all.front()).end, doc.text_nodes().size());
}

TEST(HtmlDocument, BadSelectorMatchesNothing) {
  const auto doc = HtmlDocument::parse("<p>x</p>");
  EXPECT_TRUE(doc.select("p[").empty());
  EXPECT_TRUE(doc.select("").empty());
  EXPECT_FALSE(doc.first("::::"));
}

TEST(HtmlDocument, RootMatchGivesTheMostSpecificSelectorThatNamesTheRoot) {
  const auto doc = HtmlDocument::parse(
      R"(<html class="night wide" id="top" data-theme="dark"><body><p>x</p></body></html>)");
  using Specificity = std::array<unsigned, 3>;
  const std::pair<const char*, std::optional<Specificity>> cases[] = {
      {"html", Specificity{0, 0, 1}},
      {":root", Specificity{0, 1, 0}},
      {"*", Specificity{0, 0, 0}},
      {"html.night", Specificity{0, 1, 1}},
      {"p, html.night.wide, :root", Specificity{0, 2, 1}},
      {"#top", Specificity{1, 0, 0}},
      {"[data-theme='dark']", Specificity{0, 1, 0}},
      {"html.day", std::nullopt},
      {"body", std::nullopt},
      {"html body", std::nullopt},  // names the body
      {"html > *", std::nullopt},
      {"* html", std::nullopt},
      {"html[", std::nullopt},  // does not compile
      {"", std::nullopt},
  };
  for (const auto& [selector, expected] : cases)
    EXPECT_EQ(doc.root_match(selector), expected) << selector;
}

TEST(HtmlDocument, EmptyAndNonHtmlInputsParse) {
  for (const char* input : {"", "just text", "{\"json\": true}", "<<<>>>\x01"}) {
    const auto doc = HtmlDocument::parse(input);
    EXPECT_GE(doc.element_count(), 3u) << input;  // html, head, body
    EXPECT_FALSE(doc.first("title")) << input;
  }
}

TEST(HtmlDocument, DeeplyNestedDocument) {
  std::string html = "<body>";
  for (int i = 0; i < 5000; ++i) html += "<div class=content>t";
  html += "<p>deep</p>";
  const auto doc = HtmlDocument::parse(html);
  EXPECT_EQ(doc.select("div").size(), 5000u);
  EXPECT_EQ(texts_of(doc, "[class*='content'] p"), std::vector<std::string>{"deep"});
  const auto innermost = doc.select("div").back();
  EXPECT_EQ(doc.text_of(innermost), "t deep");
}

}  // namespace
}  // namespace lf
