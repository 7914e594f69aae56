/*
 * Tests HtmlDocument, which parses HTML and gives element handles, CSS selection, attribute lookup
 * and text reads that can be bounded in bytes. Each test parses a literal or generated string with
 * HtmlDocument::parse, then queries it through select, first, attribute, text_of or
 * trimmed_text_of. A reference helper parses the same HTML with modest directly and walks the
 * whole tree, so selector results can be compared as element positions in document order. Text
 * reads draw on a per-document allowance that start_text_scan renews; several tests check when
 * reads report a cut and how much they charge.
 */
#include "platform/html_document.h"

#include <gtest/gtest.h>
#include <modest/finder/finder.h>
#include <mycss/mycss.h>
#include <myhtml/myhtml.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lf {
namespace {

// The whole text of an element, as the rules define it.
std::string whole_text(const HtmlDocument& doc, HtmlElement e) {
  // Only the text is kept; the cut flag of the BoundedText is dropped.
  return doc.text_of(e, HtmlDocument::WHOLE_TEXT).text;
}

// One entry per match, in the order select returns them, so the tests check both the texts and
// their order.
std::vector<std::string> texts_of(const HtmlDocument& doc, const char* selector) {
  std::vector<std::string> texts;
  for (HtmlElement e : doc.select(selector)) texts.push_back(whole_text(doc, e));
  return texts;
}

TEST(HtmlDocument, TextJoinsEveryTextNodeWithOneSpace) {
  const auto doc = HtmlDocument::parse("<p>Hello <b>world</b>!</p>");
  // The text nodes are "Hello ", "world" and "!"; joining them with one space each gives two
  // spaces after "Hello".
  EXPECT_EQ(texts_of(doc, "p"), std::vector<std::string>{"Hello  world !"});
}

TEST(HtmlDocument, TextIncludesScriptAndStyleButNotComments) {
  const auto doc = HtmlDocument::parse(
      "<div id=a>one<!-- hidden --><script>var x = 1;</script><style>p{}</style>two</div>");
  // The comment node adds nothing, while the script and style bodies count as text nodes, giving
  // four parts joined by spaces.
  EXPECT_EQ(texts_of(doc, "div"), std::vector<std::string>{"one var x = 1; p{} two"});
}

TEST(HtmlDocument, TextKeepsBlanksAndLineBreaksAsWritten) {
  const auto doc = HtmlDocument::parse("<h2>\n  Spaced   out \n</h2><h2><img src=x></h2>");
  // The second h2 holds only an img and so has no text node: its text is the empty string.
  EXPECT_EQ(texts_of(doc, "h2"), (std::vector<std::string>{"\n  Spaced   out \n", ""}));
}

TEST(HtmlDocument, EntitiesAreDecodedInTextAndAttributes) {
  const auto doc =
      HtmlDocument::parse("<p title=\"a &amp; b\">Fish &amp; chips &lt;3</p><p>plain</p>");
  const auto p = doc.first("p");
  ASSERT_TRUE(p);
  EXPECT_EQ(whole_text(doc, *p), "Fish & chips <3");
  EXPECT_EQ(doc.attribute(*p, "title"), "a & b");
  EXPECT_EQ(doc.attribute(*p, "missing"), std::nullopt);
  // at(1) throws if fewer than two p elements were found, so a short result fails the test instead
  // of reading out of range.
  const auto second = doc.select("p").at(1);
  EXPECT_EQ(doc.attribute(second, "title"), std::nullopt);
}

TEST(HtmlDocument, AttributeWithoutValueIsEmpty) {
  const auto doc = HtmlDocument::parse("<input disabled>");
  // A valueless attribute reads as an empty string, which is distinct from the nullopt of an
  // absent attribute.
  EXPECT_EQ(doc.attribute(doc.select("input").at(0), "disabled"), "");
}

TEST(HtmlDocument, SelectorsFindEachElementOnceInDocumentOrder) {
  const auto doc = HtmlDocument::parse(
      "<div class='content main'><section class=content><p>1</p><div class=content><p>2</p>"
      "</div></section></div><p>3</p><article><p>4</p></article>");
  // "2" sits under three elements whose class contains "content", yet it appears once; "3" and "4"
  // have no such ancestor.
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
  // name='Description' does not match, since attribute values compare with their case, which
  // leaves exactly one meta.
  ASSERT_EQ(doc.select("meta[name='description']").size(), 1u);
  EXPECT_EQ(doc.attribute(doc.select("meta[name='description']")[0], "content"), " about ");
  EXPECT_EQ(texts_of(doc, "a.btn"), std::vector<std::string>{"A"});
  EXPECT_EQ(texts_of(doc, "a[role='button']"), std::vector<std::string>{"A"});
  EXPECT_EQ(doc.select("img[alt*='logo']").size(), 1u);
  EXPECT_TRUE(doc.select("img[alt*='Logo']").empty());  // values compare with their case
  EXPECT_EQ(texts_of(doc, "[data-price]"), std::vector<std::string>{"B"});
  EXPECT_EQ(texts_of(doc, "[aria-label*='rating']"), std::vector<std::string>{"C"});
}

// What modest's own walk of the whole tree finds for `selector` in `html`, as element positions in
// document order (the parse is modest's own too).
std::vector<std::size_t> found_by_walking_the_whole_tree(const std::string& html,
                                                         const std::string& selector) {
  // Uses its own myhtml parser in single-threaded mode, so the reference result does not depend on
  // HtmlDocument's parse.
  myhtml_t* parser = myhtml_create();
  myhtml_init(parser, MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0);
  myhtml_tree_t* tree = myhtml_tree_create();
  myhtml_tree_init(tree, parser);
  myhtml_parse(tree, MyENCODING_UTF_8, html.data(), html.size());
  std::vector<myhtml_tree_node_t*> elements;
  myhtml_tree_node_t* const root = myhtml_tree_get_node_html(tree);
  // Pre-order walk from the html node: descend to the first child if there is one, otherwise climb
  // until an ancestor has a next sibling. Only element nodes are kept, so an index into `elements`
  // is an element's position in document order.
  for (myhtml_tree_node_t* node = root; node;) {
    const myhtml_tag_id_t tag = myhtml_node_tag_id(node);
    if (tag != MyHTML_TAG__TEXT && tag != MyHTML_TAG__COMMENT && tag != MyHTML_TAG__UNDEF &&
        tag != MyHTML_TAG__DOCTYPE)
      elements.push_back(node);
    if (myhtml_node_child(node)) {
      node = myhtml_node_child(node);
      continue;
    }
    while (node && node != root && !myhtml_node_next(node)) node = myhtml_node_parent(node);
    node = node && node != root ? myhtml_node_next(node) : nullptr;
  }
  mycss_t* css = mycss_create();
  mycss_init(css);
  mycss_entry_t* entry = mycss_entry_create();
  mycss_entry_init(css, entry);
  mystatus_t status = MyCSS_STATUS_OK;
  mycss_selectors_list_t* list = mycss_selectors_parse(
      mycss_entry_selectors(entry), MyENCODING_UTF_8, selector.data(), selector.size(), &status);
  std::vector<myhtml_tree_node_t*> found;
  modest_finder_t* finder = modest_finder_create_simple();
  // Each comma-separated entry of the selector list is run from root on its own, and the callback
  // appends every node it reports to `found` through ctx. A null list, from a selector that does
  // not parse, runs no entry and finds nothing.
  for (std::size_t i = 0; list && i < list->entries_list_length; ++i) {
    mycss_selectors_specificity_t specificity = list->entries_list[i].specificity;
    modest_finder_node_combinator_begin(
        finder, root, list, list->entries_list[i].entry, &specificity,
        [](modest_finder_t*, myhtml_tree_node_t* node, mycss_selectors_list_t*,
           mycss_selectors_entry_t*, mycss_selectors_specificity_t*, void* ctx) {
          static_cast<std::vector<myhtml_tree_node_t*>*>(ctx)->push_back(node);
        },
        &found);
  }
  // Mapping `found` back through `elements` gives positions in document order with each element
  // once, whatever order or repeats the finder produced.
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (std::find(found.begin(), found.end(), elements[i]) != found.end()) positions.push_back(i);
  // Teardown runs in the reverse order of creation.
  modest_finder_destroy(finder, true);
  if (list) mycss_selectors_list_destroy(mycss_entry_selectors(entry), list, true);
  mycss_entry_destroy(entry, true);
  mycss_destroy(css, true);
  myhtml_tree_destroy(tree);
  myhtml_destroy(parser);
  return positions;
}

// Selectors without combinators are only tested on the elements of their tag, or on elements
// with attributes: what they find must be what a walk of the whole tree finds.
TEST(HtmlDocument, SelectorsFindWhatAWalkOfTheWholeTreeFinds) {
  // Includes case variants (.PRICE, #top against id=TOP), unknown and custom tags, pseudo-classes,
  // combinators and a selector list.
  const char* const selectors[] = {
      "p", "h2", "li", "title", "style", "button", "header", "nav", "img", "X-ITEM", "rect",
      "unknown-tag", "*", ".price", ".PRICE", ".btn-primary", "#top", "[data-price]",
      "[class*='logo']", "[aria-label*='rating']", "meta[name='description']", "a.btn",
      "a[role='button']", "img[alt*='logo']", "div.price.cta", "*.cta",
      ":not(.price)", "a:not(.btn)", "li:first-child", "header img", ".logo img", "p, .price, li",
      "[class]", "td.price"};
  const char* const tags[] = {"div", "p", "a", "b", "li", "button", "img", "span", "header",
                              "nav", "x-item", "X-Item", "h2", "td", "table", "template", "svg",
                              "rect", "title", "style", "meta"};
  // The three empty entries mean that 3 in 17 start tags carry no attribute.
  const char* const attributes[] = {
      "", "", "", " class=price", " class='a price'", " CLASS=Price", " class='btn cta'",
      " class=price.cta", " class=logo-wide", " id=top", " id=TOP", " data-price=9", " role=button",
      " aria-label='rated 5 rating'", " alt='Logo logo'", " name=description", " class"};
  // A fixed-seed linear congruential generator that uses the high bits (state >> 33), so the 300
  // documents are the same on every run.
  std::uint64_t state = 7;
  auto random = [&](std::uint64_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % below;
  };
  // Half the documents open with a doctype; each has 1 to 60 tokens, of which about a quarter are
  // end tags, and every start tag is followed by the text "t".
  for (int document = 0; document < 300; ++document) {
    std::string html = random(2) ? "<!DOCTYPE html>" : "";
    for (int token = 0, tokens = 1 + static_cast<int>(random(60)); token < tokens; ++token) {
      const char* tag = tags[random(std::size(tags))];
      if (random(4) == 0)
        html += std::string("</") + tag + ">";
      else
        html += std::string("<") + tag + attributes[random(std::size(attributes))] + ">t";
    }
    const auto doc = HtmlDocument::parse(html);
    for (const char* selector : selectors) {
      std::vector<std::size_t> found;
      for (HtmlElement e : doc.select(selector)) found.push_back(e.index);
      // On a mismatch the selector and the whole document are printed, so the failing case can be
      // replayed.
      EXPECT_EQ(found, found_by_walking_the_whole_tree(html, selector)) << selector << " in " << html;
    }
  }
}

TEST(HtmlDocument, UniversalSelectorStartsWithTheRoot) {
  const auto doc = HtmlDocument::parse("<title>T</title><p>x</p>");
  const auto all = doc.select("*");
  // "*" matches every element, so the count equals element_count, and the first match is the root
  // at index 0.
  ASSERT_EQ(all.size(), doc.element_count());
  EXPECT_EQ(all.front().index, 0u);
  // The root's text joins the title's "T" and the p's "x" with one space.
  EXPECT_EQ(whole_text(doc, all.front()), "T x");
  // The root's text range ends at the last text node, so it covers all of them.
  EXPECT_EQ(doc.text_range(all.front()).end, doc.text_nodes().size());
}

TEST(HtmlDocument, BadSelectorMatchesNothing) {
  const auto doc = HtmlDocument::parse("<p>x</p>");
  // A selector that does not parse, or an empty one, yields no matches rather than an error; first
  // gives an empty optional.
  EXPECT_TRUE(doc.select("p[").empty());
  EXPECT_TRUE(doc.select("").empty());
  EXPECT_FALSE(doc.first("::::"));
}

TEST(HtmlDocument, RootMatchGivesTheMostSpecificSelectorThatNamesTheRoot) {
  const auto doc = HtmlDocument::parse(
      R"(<html class="night wide" id="top" data-theme="dark"><body><p>x</p></body></html>)");
  using Specificity = std::array<unsigned, 3>;
  // root_match gives the specificity {ids, classes/attributes/pseudo-classes, types} of the most
  // specific list entry that matches the root, or nullopt. For "p, html.night.wide, :root", p
  // fails, html.night.wide gives {0,2,1} and :root gives {0,1,0}, so {0,2,1} wins.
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
  // Even input with no tags gets html, head and body from the parser, hence at least three
  // elements.
  for (const char* input : {"", "just text", "{\"json\": true}", "<<<>>>\x01"}) {
    const auto doc = HtmlDocument::parse(input);
    EXPECT_GE(doc.element_count(), 3u) << input;  // html, head, body
    EXPECT_FALSE(doc.first("title")) << input;
  }
}

TEST(HtmlDocument, DeeplyNestedDocument) {
  std::string html = "<body>";
  // The divs are never closed, so they nest 5000 deep with the p innermost; selection and text
  // reads must work at that depth.
  for (int i = 0; i < 5000; ++i) html += "<div class=content>t";
  html += "<p>deep</p>";
  const auto doc = HtmlDocument::parse(html);
  EXPECT_EQ(doc.select("div").size(), 5000u);
  EXPECT_EQ(texts_of(doc, "[class*='content'] p"), std::vector<std::string>{"deep"});
  const auto innermost = doc.select("div").back();
  // The innermost div holds its own "t" and the p's "deep", joined by a space.
  EXPECT_EQ(whole_text(doc, innermost), "t deep");
}

// Texts read up to a bound, whole (as they are) or trimmed: a trimmed text counts only what the
// trim keeps, and a cut is trimmed again.
TEST(HtmlDocument, BoundedTextsAreCutBetweenWholeGraphemeClusters) {
  // Three 4-byte code points and two 3-byte joiners make the 18 bytes; the flags string is four
  // 4-byte code points that pair into two flags.
  const std::string family = "\U0001F469\u200D\U0001F469\u200D\U0001F467";  // 18 bytes, joined
  const std::string flags = "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA";        // two flags
  const bool whole = false;
  const bool trimmed = true;
  // Each case parses `body` after a <body> tag and reads it within max_bytes; `cut` says whether
  // the read stopped short of the whole text.
  const struct {
    std::string body;
    bool trimmed;
    std::size_t max_bytes;
    std::string text;
    bool cut;
  } cases[] = {
      {"abc", whole, 3, "abc", false},
      {"abcdef", whole, 3, "abc", true},
      {"ab<b>cd</b>", whole, 3, "ab ", true},  // the blank that joins the nodes counts
      {"a\u00E9", whole, 2, "a", true},        // never inside a character
      {"ae\u0301x", whole, 3, "a", true},      // nor between a letter and its accent
      {"ae\u0301x", whole, 4, "ae\u0301", true},
      {"a" + family, whole, 18, "a", true},
      {"a" + family, whole, 19, "a" + family, false},
      {flags, whole, 12, "\U0001F1EB\U0001F1F7", true},
      {"\u6771\u4EAC", whole, 5, "\u6771", true},
      {"", whole, 0, "", false},
      {"x", whole, 0, "", true},
      {"  \n a <b>b</b> \n ", trimmed, 90, "a  b", false},
      {" abc   <b> </b> ", trimmed, 3, "abc", false},  // blanks past the bound are trimmed off
      {"\u3000abcd ", trimmed, 3, "abc", true},
      {" ab cd", trimmed, 3, "ab", true},
      {" <b> </b> ", trimmed, 0, "", false},
      {"ab\u0301", trimmed, 2, "a", true},
  };
  for (const auto& c : cases) {
    const auto doc = HtmlDocument::parse("<body>" + c.body);
    const HtmlElement body = doc.select("body").at(0);
    const BoundedText text =
        c.trimmed ? doc.trimmed_text_of(body, c.max_bytes) : doc.text_of(body, c.max_bytes);
    EXPECT_EQ(text.text, c.text) << c.body << " within " << c.max_bytes;
    EXPECT_EQ(text.cut, c.cut) << c.body << " within " << c.max_bytes;
  }
}

// Each div's text holds those of every div below it: read whole, they would come to 40 MB.
TEST(HtmlDocument, ReadsOfNestedTextsStopOnceTheBudgetIsSpent) {
  std::string html = "<body>";
  // Each div is left open, so div k's text is every "level i " from k to 2999, and the outermost
  // text shows double spaces where nodes join.
  for (int i = 0; i < 3000; ++i) html += "<div>level " + std::to_string(i) + " ";
  const auto doc = HtmlDocument::parse(html);
  const auto divs = doc.select("div");
  const std::string outermost = whole_text(doc, divs.front());
  EXPECT_TRUE(outermost.starts_with("level 0  level 1  level 2 "));
  EXPECT_TRUE(outermost.ends_with("level 2999 "));
  // The first whole read of the outermost div still fits within the allowance, so nothing is cut
  // yet.
  EXPECT_FALSE(doc.text_reads_cut());
  std::size_t read = outermost.size();
  for (std::size_t i = 1; i < divs.size(); ++i) {
    const BoundedText text = doc.text_of(divs[i], HtmlDocument::WHOLE_TEXT);
    read += text.text.size();
    // A text read whole ends the outermost one; one the budget cut is a start of that.
    EXPECT_TRUE(text.cut ? outermost.find(text.text) != std::string::npos
                         : outermost.ends_with(text.text));
  }
  // The loop's total lands within 64 bytes below the allowance, so reads stop close to the budget
  // without going over it.
  EXPECT_TRUE(doc.text_reads_cut());
  EXPECT_LE(read, doc.text_read_allowance());
  EXPECT_GT(read, doc.text_read_allowance() - 64);
  // With the budget spent, even the short innermost text reads as empty, and a trimmed read
  // reports the cut.
  EXPECT_EQ(doc.text_of(divs.back(), HtmlDocument::WHOLE_TEXT).text, "");
  EXPECT_TRUE(doc.trimmed_text_of(divs.back(), HtmlDocument::WHOLE_TEXT).cut);
  // The next scan reads with a whole allowance of its own.
  doc.start_text_scan();
  EXPECT_EQ(doc.text_of(divs.back(), HtmlDocument::WHOLE_TEXT).text, "level 2999 ");
}

// A trimmed read starts at the text's first character that is not white space and ends after its
// last: the blanks of 20,000 nested levels around one letter are neither read nor charged, so
// every level reads the letter, whole.
TEST(HtmlDocument, TrimmedReadsPassOverTheWhiteSpaceAroundTheText) {
  std::string html = "<body>";
  // Each level opens with a space, a newline, an ideographic space, a comment and a tab, and each
  // close adds a newline and a no-break space; all of these are white space to a trimmed read.
  for (int i = 0; i < 20000; ++i) html += "<div> \n\u3000<!-- -->\t";
  html += "x";
  for (int i = 0; i < 20000; ++i) html += " \n</div>\u00A0";
  const auto doc = HtmlDocument::parse(html);
  const auto divs = doc.select("div");
  ASSERT_EQ(divs.size(), 20000u);
  for (const HtmlElement div : divs) {
    const BoundedText text = doc.trimmed_text_of(div, 19);
    ASSERT_EQ(text.text, "x");
    // Every one of the 20,000 reads yields "x" uncut, since only the single letter is charged, so
    // the budget never runs out (checked below).
    ASSERT_FALSE(text.cut);
  }
  EXPECT_FALSE(doc.text_reads_cut());
  // A bound of 0 cannot hold "x", so the read is empty and marked cut.
  EXPECT_EQ(doc.trimmed_text_of(doc.select("body").at(0), 0).text, "");
  EXPECT_TRUE(doc.trimmed_text_of(doc.select("body").at(0), 0).cut);
}

// The allowance of a scan grows with the page's text: a flat page whose texts come to more than
// the floor is read whole, each text once per scan.
TEST(HtmlDocument, AScanReadsEveryTextOfAFlatPageHoweverLarge) {
  const std::string line(100, 'x');
  std::string html = "<body>";
  // 1.5 times the floor divided by 100 items of 100 bytes gives a page whose text is 1.5 times
  // TEXT_READ_FLOOR.
  const std::size_t items = (HtmlDocument::TEXT_READ_FLOOR / 100) * 3 / 2;
  html.reserve(items * 110);
  for (std::size_t i = 0; i < items; ++i) html += "<li>" + line;
  const auto doc = HtmlDocument::parse(html);
  // The allowance must reach at least TEXT_READS_PER_BYTE times the page's text, not just the
  // floor.
  EXPECT_GE(doc.text_read_allowance(), HtmlDocument::TEXT_READS_PER_BYTE * items * 100);
  std::size_t read = 0;
  // The bound of 200 exceeds each li's 100 bytes, so every item reads whole and the total is
  // exactly items * 100.
  for (const HtmlElement item : doc.select("li")) read += doc.text_of(item, 200).text.size();
  EXPECT_EQ(read, items * 100);
  EXPECT_FALSE(doc.text_reads_cut());
}

}  // namespace
}  // namespace lf
