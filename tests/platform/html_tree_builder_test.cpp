// The quick answers ("a p element in button scope?", "is there an element of this name to close?")
// must build exactly the trees modest builds on its own: both parsers read the same documents
// (hand-made cases for every way the stack of open elements changes, then many random ones) and
// their trees are compared node by node. And they must not walk the stack: deep pages are parsed
// while counting the tag lookups every stack walk makes, modest's and ours.
#include "platform/html_tree_builder.h"

#include "platform/html_builder_state.h"
#include "platform/html_document.h"

#include <gtest/gtest.h>
#include <myhtml/myhtml.h>
#include <myhtml/tag.h>
#include <myhtml/tree.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {
std::atomic<std::size_t> tag_lookups{0};
}  // namespace

// Every step of a walk down the stack of open elements asks modest for the tag's categories through
// this function; this program defines it (the build exports it), counts the call and hands it on to
// modest's own.
extern "C" const myhtml_tag_context_t* myhtml_tag_get_by_id(myhtml_tag_t* tags, myhtml_tag_id_t tag_id) {
  using Lookup = const myhtml_tag_context_t* (*)(myhtml_tag_t*, myhtml_tag_id_t);
  static const auto modest_lookup = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "myhtml_tag_get_by_id"));
  tag_lookups.fetch_add(1, std::memory_order_relaxed);
  return modest_lookup(tags, tag_id);
}

// modest's other walks compare pointers or tag ids without a call per step: these count the stack
// slots (or list entries) each call of modest's own search looks at, the same way.
namespace {
std::atomic<std::size_t> search_steps{0};

template <class Function>
Function* modest_own(Function*, const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

std::size_t stack_length(myhtml_tree_t* tree) { return tree->open_elements->length; }
}  // namespace

// From the bottom of the stack up.
extern "C" bool myhtml_tree_open_elements_find(myhtml_tree_t* tree, myhtml_tree_node_t* node, size_t* pos) {
  static const auto modest = modest_own(&myhtml_tree_open_elements_find, "myhtml_tree_open_elements_find");
  std::size_t at = 0;
  const bool found = modest(tree, node, &at);
  search_steps += found ? at + 1 : stack_length(tree);
  if (found && pos) *pos = at;
  return found;
}

extern "C" myhtml_tree_node_t* myhtml_tree_open_elements_find_by_tag_idx(
    myhtml_tree_t* tree, myhtml_tag_id_t tag_idx, myhtml_namespace_t mynamespace, size_t* return_index) {
  static const auto modest = modest_own(&myhtml_tree_open_elements_find_by_tag_idx,
                                        "myhtml_tree_open_elements_find_by_tag_idx");
  std::size_t at = 0;
  myhtml_tree_node_t* found = modest(tree, tag_idx, mynamespace, &at);
  search_steps += found ? at + 1 : stack_length(tree);
  if (found && return_index) *return_index = at;
  return found;
}

// From the top of the stack down.
extern "C" myhtml_tree_node_t* myhtml_tree_open_elements_find_by_tag_idx_reverse(
    myhtml_tree_t* tree, myhtml_tag_id_t tag_idx, myhtml_namespace_t mynamespace, size_t* return_index) {
  static const auto modest = modest_own(&myhtml_tree_open_elements_find_by_tag_idx_reverse,
                                        "myhtml_tree_open_elements_find_by_tag_idx_reverse");
  std::size_t at = 0;
  myhtml_tree_node_t* found = modest(tree, tag_idx, mynamespace, &at);
  search_steps += found ? stack_length(tree) - at : stack_length(tree);
  if (found && return_index) *return_index = at;
  return found;
}

// Looks down the stack for a node that decides the mode: counted as the whole stack.
extern "C" void myhtml_tree_reset_insertion_mode_appropriately(myhtml_tree_t* tree) {
  static const auto modest = modest_own(&myhtml_tree_reset_insertion_mode_appropriately,
                                        "myhtml_tree_reset_insertion_mode_appropriately");
  search_steps += stack_length(tree);
  modest(tree);
}

// An end tag in SVG or MathML: modest looks down the stack for an element of that name, from the
// current node to the first HTML element below it.
extern "C" bool myhtml_insertion_mode_in_foreign_content_end_other(myhtml_tree_t* tree,
                                                                   myhtml_tree_node_t* current_node,
                                                                   myhtml_token_node_t* token) {
  static const auto modest = modest_own(&myhtml_insertion_mode_in_foreign_content_end_other,
                                        "myhtml_insertion_mode_in_foreign_content_end_other");
  std::size_t i = stack_length(tree);
  while (i > 1 && (i == stack_length(tree) || tree->open_elements->list[i - 1]->ns != MyHTML_NAMESPACE_HTML)) {
    ++search_steps;
    --i;
  }
  return modest(tree, current_node, token);
}

// One step of every walk along the list of active formatting elements.
extern "C" bool myhtml_tree_active_formatting_is_marker(myhtml_tree_t* tree, myhtml_tree_node_t* node) {
  static const auto modest = modest_own(&myhtml_tree_active_formatting_is_marker,
                                        "myhtml_tree_active_formatting_is_marker");
  ++search_steps;
  return modest(tree, node);
}

// The tree whose builder state a test watches, and the most positions the state's per-tag lists
// held at any pop of its stack of open elements.
namespace {
myhtml_tree_t* watched_tree = nullptr;
std::size_t most_listed_positions = 0;
}  // namespace

extern "C" void myhtml_tree_open_elements_pop(myhtml_tree_t* tree) {
  static const auto modest = modest_own(&myhtml_tree_open_elements_pop, "myhtml_tree_open_elements_pop");
  if (tree == watched_tree) {
    if (const lf::html_builder::BuilderState* state = lf::html_builder::builder_state(tree)) {
      std::size_t listed = 0;
      for (const auto& positions : state->positions) listed += positions.size();
      most_listed_positions = std::max(most_listed_positions, listed);
    }
  }
  modest(tree);
}

namespace lf {
namespace {

struct Parser {
  explicit Parser(bool quick) : quick(quick) { myhtml_init(parser, MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0); }
  ~Parser() { myhtml_destroy(parser); }
  void parse(myhtml_tree_t* tree, const std::string& html) const {
    if (quick)
      build_html_tree(tree, html);
    else
      myhtml_parse(tree, MyENCODING_UTF_8, html.data(), html.size());
  }
  bool quick;
  myhtml_t* parser = myhtml_create();
};

// The tree as one line per node: depth, namespace, tag, attributes and, for text and comments,
// the text.
std::string outline(const std::string& html, const Parser& parser) {
  myhtml_tree_t* tree = myhtml_tree_create();
  myhtml_tree_init(tree, parser.parser);
  parser.parse(tree, html);
  std::string out;
  myhtml_tree_node_t* const document = myhtml_tree_get_document(tree);
  myhtml_tree_node_t* node = myhtml_node_child(document);
  std::size_t depth = 0;
  while (node) {
    out += std::to_string(depth) + " " + std::to_string(myhtml_node_namespace(node)) + " " +
           std::to_string(myhtml_node_tag_id(node));
    for (myhtml_tree_attr_t* attr = myhtml_node_attribute_first(node); attr; attr = myhtml_attribute_next(attr)) {
      const char* key = myhtml_attribute_key(attr, nullptr);
      const char* value = myhtml_attribute_value(attr, nullptr);
      out += std::string(" ") + (key ? key : "") + "=" + (value ? value : "");
    }
    if (const char* text = myhtml_node_text(node, nullptr)) out += " " + std::string(text);
    out += "\n";
    if (myhtml_tree_node_t* child = myhtml_node_child(node)) {
      node = child;
      ++depth;
      continue;
    }
    while (node) {
      if (myhtml_tree_node_t* next = myhtml_node_next(node)) {
        node = next;
        break;
      }
      node = myhtml_node_parent(node);
      --depth;
      if (node == document) node = nullptr;
    }
  }
  myhtml_tree_destroy(tree);
  return out;
}

void expect_same_tree(const std::string& html) {
  static const Parser plain(false), quick(true);
  const std::string expected = outline(html, plain);
  const std::string got = outline(html, quick);
  ASSERT_EQ(got, expected) << "document: " << html;
}

TEST(QuickScopeAnswers, SameTreesForEveryWayTheStackChanges) {
  const char* const cases[] = {
      // an open p closed by a div-like start tag, near and far below
      "<p>a<div>b</div>c",
      "<p>a<span><em>b<section>c</section></em></span>d",
      "<div><p>a<div><div><article>b</article></div></div>",
      // button scope ends at a button, a table cell, an object, a template, foreign content
      "<p>a<button>b<div>c</div></button>d<div>e",
      "<p>a<table><tr><td>b<div>c</div></td></tr></table><div>d",
      "<p>a<object><div>b</div></object><div>c",
      "<p>a<template><div>b</div></template><div>c",
      "<p>a<marquee><ul><li>b</ul></marquee><nav>c",
      "<p>a<svg><foreignObject><div>b</div></foreignObject></svg><div>c",
      "<p>a<math><mi><div>b</div></mi><mtext><p>c<div>d</div></mtext></math><div>e",
      // the adoption agency takes formatting elements out of the middle of the stack
      "<p>1<b>2<div>3<i>4</b>5<div>6</i>7<div>8",
      "<a href=x><p>1<div>2<a>3<div>4</a>5</div>6",
      "<b><b><b><b><p>x<div>y</b><div>z",
      "<p><font><div>a</font><p>b<div>c",
      // reconstructed formatting elements, forms, lists, headings, pre
      "<b>1<p>2</b>3<div>4<p>5<div>6",
      "<form><p>a<form><div>b</form><div>c",
      "<ul><li><p>a<li><div>b<li>c</ul><div>d",
      "<dl><dt><p>a<dd><div>b</dl><h1><p>c<h2>d<div>e",
      "<pre><p>a<div>b</pre><listing><div>c",
      // end tags that pop through the stack, stray and misnested ones
      "<div><p>a</div><div>b</p><div>c</p></div>",
      "</p><div></p><p><div></div></p><div>",
      "<section><p>a</section>b<div>c",
      // table modes hand some div-like tags to the in-body rules themselves
      "<table><div>a<p>b<div>c</table><div>d",
      "<table><tr><td><p>a</td><td><div>b</table><p>c<div>d",
      "<select><option><p>a<div>b</select><div>c",
      // buttons inside buttons, headings inside headings, list items inside list items
      "<button>a<div><button>b<p>c<button>d</div>e",
      "<p><button><p>x<button>y<table><td><button>z</table><button>w",
      "<h1>a<h2>b<div><h3>c</div><p><h4>d<h5>e",
      "<ul><li>a<div><li>b<section><li>c</section><address><li>d<p><li>e",
      "<li>a<span><li>b<nav><ul><li>c</nav><li>d",
      // frameset and a body opened twice
      "<p>a<frameset><div>b",
      "<body><p>a<body><div>b",
  };
  for (const char* html : cases) expect_same_tree(html);
}

TEST(QuickScopeAnswers, SameTreesForDeepNesting) {
  std::string deep;
  for (int i = 0; i < 3000; ++i) deep += i % 500 == 0 ? "<p>p" : "<div>d";
  deep += "<div>innermost";
  for (int i = 0; i < 3000; ++i) deep += i % 7 == 0 ? "</p>" : "</div>";
  deep += "<div>after";
  expect_same_tree(deep);
}

// A small deterministic generator, so the random documents are the same on every run.
struct Random {
  std::uint64_t state;
  std::uint64_t operator()(std::uint64_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % below;
  }
};

// Random token soup over the tags whose rules touch the stack of open elements.
TEST(QuickScopeAnswers, SameTreesForRandomDocuments) {
  const char* const tags[] = {
      "div", "p", "section", "article", "ul", "ol", "li", "dl", "dd", "dt", "button", "table",
      "tr", "td", "th", "tbody", "caption", "a", "b", "i", "em", "font", "nobr", "span", "form",
      "h1", "h3", "pre", "template", "svg", "math", "mi", "mtext", "foreignObject", "desc",
      "object", "marquee", "applet", "select", "option", "address", "main", "nav", "header",
      "footer", "blockquote", "figure", "summary", "details", "center", "hr", "br", "img",
      "menu", "listing", "fieldset", "html", "body", "frameset", "title", "textarea",
  };
  constexpr std::size_t tag_count = sizeof(tags) / sizeof(tags[0]);
  auto next = Random{20261214};
  for (int document = 0; document < 3000; ++document) {
    std::string html;
    const std::uint64_t tokens = 1 + next(120);
    for (std::uint64_t t = 0; t < tokens; ++t) {
      const char* tag = tags[next(tag_count)];
      switch (next(5)) {
        case 0: case 1: html += std::string("<") + tag + ">"; break;
        case 2: html += std::string("</") + tag + ">"; break;
        case 3: html += "t" + std::to_string(t); break;
        default: html += std::string("<") + tag + " class=c" + std::to_string(t) + ">x"; break;
      }
    }
    expect_same_tree(html);
    if (HasFatalFailure()) return;
  }
}

TEST(QuickScopeAnswers, SameTreesForEndTagsAndTheWalksOfStartTags) {
  const char* const cases[] = {
      // end tags of elements that are not open, or not in scope
      "<div></p><span></p></span><button></p></button><table><td></p></table>",
      "<div></li><ul><li>a<div></li>b</ul><ol><li><object></li></object></ol>",
      "<div></dd></dt><dl><dd>a<div></dd>b<dt>c<span></dt>d</dl>",
      "<div></h2><h3>a<div></h5>b</div>c<object><h1>d</object></h4>",
      "<div></section><section><div></section><article><object></article></object></article>",
      "<div></object><applet>a<div></applet><marquee><span></marquee></span>",
      "<div></button><button>a<div></button>b<table><td><button>c</td></button></table>",
      "<div></body>x<div></html>y</body><div>z",
      "<template></body><div></html></template><p>a</body>b",
      // any other end tag: stops at special elements, matches through runs of other elements
      "<span></x><x><span><i></x><div><x><div></x>y</div>",
      "<my-tag><span><div><span></my-tag></span></div></my-tag>",
      "<select><option></span><div></select></option><span><sub></span>",
      "<b><span><div></span><em><u></em></span><i></b>",
      "<svg><g></x><foreignObject><span></foreignObject></svg></x>",
      "<math><mi><span></span></mi><mo></mo></math><span></x></math>",
      "<iframe></iframe><div></iframe></img></area><span></textarea></noscript>",
      // the adoption agency moves formatting elements next to other end tags
      "<b><span><div><i></b></span><x></i></x></div>",
      "<a><p><span><b></a></span><span></b>x",
      "<b><i><u><s><em><div>1</b>2</span><span></em>3",
      // forms: closed out of the middle of the stack, in tables, in templates, left open
      "<ul><li><form><div></form><li>a</ul>",
      "<dl><dd><form><div></form><dt>b</dl>",
      "<form><span><div></form><span></span><form>a</form>",
      "<form><table></form><tr><td></form>x</table>y",
      "<table><form><div></form><li>a</table><form>b",
      "<template><form><div></form><form></template></form>",
      "<form><object></form></object><form>c</form><li>d",
      "<div><form><p>a</form><p>b</form>",
      // start tags that walk the stack: li, dd, dt, and those that close an open p
      "<li><div><li>a<address><li>b<p><li>c<section><li>d",
      "<dd><div><dt>a<address><dd>b<span><dt>c<article><dd>d",
      "<p>a<hr><p>b<pre>\nc</pre><p>d<listing>\ne</listing><p>f<table><tr><td>g</table>",
      "<!DOCTYPE html><p><table>a</table>",
      "<p><form><p>a<form><hr><p>b</form>",
      "<template><form><form></template><form>",
      "<button><p><button><hr><pre>x",
      // in a table, tokens without a table rule take the in-body road
      "<table><div></div></p><span></x></li><li>a<dd>b<h2>c</h2></section></table>",
      "<table><tr><td><table><div><p>x<hr><pre>y</table></td></table>",
      "<table><caption><div></caption></div></table><p>x",
  };
  for (const char* html : cases) expect_same_tree(html);
}

// 3,000 random documents of up to `max_tokens` tokens, each made by `token` (given the generator
// and the token's number), some with a doctype, parsed both ways.
template <std::size_t N, class Token>
void expect_same_trees_for_token_soup(const char* const (&tags)[N], std::uint64_t seed, std::uint64_t max_tokens,
                                      Token token) {
  auto next = Random{seed};
  for (int document = 0; document < 3000; ++document) {
    std::string html = next(4) == 0 ? "<!DOCTYPE html>" : "";
    const std::uint64_t tokens = 1 + next(max_tokens);
    for (std::uint64_t t = 0; t < tokens; ++t) html += token(next, tags[next(N)], t);
    expect_same_tree(html);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// Random token soup weighted towards end tags, over a wider set of tags: unknown and custom ones,
// formatting elements, and every element with an end-tag rule of its own.
TEST(QuickScopeAnswers, SameTreesForRandomDocumentsFullOfEndTags) {
  const char* const tags[] = {
      "div", "p", "span", "x", "my-tag", "section", "li", "ul", "dd", "dt", "dl", "h2", "h5",
      "button", "table", "tr", "td", "caption", "tbody", "a", "b", "i", "u", "em", "nobr",
      "font", "form", "template", "object", "applet", "marquee", "body", "html", "br", "hr",
      "pre", "listing", "dialog", "menu", "select", "option", "optgroup", "svg", "math", "mi",
      "foreignObject", "address", "main", "sub", "sup", "label", "ruby", "rt", "frameset",
      "noscript", "iframe", "textarea", "input", "img", "col", "colgroup", "thead", "th",
  };
  expect_same_trees_for_token_soup(tags, 8, 150, [](Random& next, const char* tag, std::uint64_t t) {
    switch (next(6)) {
      case 0: case 1: return std::string("<") + tag + ">";
      case 2: case 3: return std::string("</") + tag + ">";
      case 4: return "t" + std::to_string(t);
      default: return std::string("\n");
    }
  });
}

TEST(QuickScopeAnswers, SameTreesForFormattingElementsTablesTemplatesAndForeignContent) {
  const char* const cases[] = {
      // the adoption agency: no furthest block, a furthest block, the inner loop past three
      // rounds, a formatting element out of scope or no longer open, markers
      "<b>1<i>2</b>3</i>4",
      "<a href=1>x<div>y<a href=2>z</a></div>w",
      "<b><i><u><s><em><div>1</b>2",
      "<b><p>1<i>2<u>3<s>4<em>5<div>6</b>7<span>8",
      "<b>1<table><tr><td>2</b>3</td></tr></table>4</b>5",
      "<b><applet><i>1</b>2</i></applet>3</b>",
      "<nobr>1<nobr>2<div>3<nobr>4</nobr>5",
      "<font color=red><p>1</font>2<p>3",
      "<a><table><a><tr><td>x</a></table></a>",
      // rebuilding formatting elements, and the Noah's Ark clause
      "<p><b><i><u>1</p>2<p>3",
      "<b class=x><b class=x><b class=x><b class=x><p>1</b>2",
      "<b class=x><b class=X><b class=x><b class=x>1<p>2</p>3",
      "<b a=1 c=2><b c=2 a=1><b a=1 c=2><b a=1 c=2><b a=1 c=2>x<p>y",
      "<table><tr><td><b><b><b><b>1</td><td><b>2<b>3</table><b>4",
      "<b id=1><b id=2><b id=1><b id=2><b id=1><b id=1><b id=1>z</p>w",
      // resetting the insertion mode: tables, selects, templates, cells, captions
      "<table><tr><td><table><tr><td>x</table>y</table>z",
      "<table><caption><table>1</table>2</caption><tr><td>3</table>",
      "<select><option>1<select>2</select>3",
      "<table><tr><td><select><option>1<td>2</table>3",
      "<table><tr><td><select><option>1</td>2</select>3</table>",
      "<select><template><select>1</template></select>2",
      "<template><tr><td>1</template><table><tr><template><td>2</template></table>",
      "<table><template><select><option>x</select></template></table>",
      "<div><select><input>1<keygen>2<textarea>3</textarea></select>",
      "<template><colgroup><col></template><template><caption>x</template>",
      // foster parenting beside a table or into a template
      "<table>1<tr>2<td>3</td>4</tr>5</table>",
      "<div><table><template>x<tr><td>y</td></tr></template>z</table></div>",
      "<table><b>1<i>2</table>3",
      "<template><table>x<input></table></template>",
      // html, body and form start tags, end tags in foreign content
      "<html a=1><body b=2><div><html c=3><body d=4 b=5>x",
      "<template><html e=1><body f=2></template>",
      "<template><form><div></form><form></form></template>",
      "<svg><g><rect></g><circle></x></svg>y",
      "<math><mrow><mi>x</mrow></mi><mo></math></mrow>",
      "<svg><foreignObject><div><svg><g></div></g></svg>",
      "<svg><desc><p>x</p></desc><title></title></svg></desc>",
      // xmp, plaintext, rt, dialog, headings
      "<p>1<xmp><b>2</xmp><p>3<ruby>4<rt>5<rb>6<rp>7<rtc>8</ruby>",
      "<dialog><p>1</dialog>2<h2>3<div></h3>4</dialog>",
      "<p>x<plaintext><b>y</b>",
  };
  for (const char* html : cases) expect_same_tree(html);
}

// Random token soup over formatting elements with alike and distinct attributes, tables,
// selects, templates, foreign content and the elements whose rules search the stack.
TEST(QuickScopeAnswers, SameTreesForRandomDocumentsOfFormattingElementsTablesAndForeignContent) {
  const char* const tags[] = {
      "a", "b", "i", "u", "s", "em", "font", "nobr", "strong", "code", "big", "small", "tt",
      "strike", "table", "tr", "td", "th", "tbody", "thead", "caption", "colgroup", "col",
      "select", "option", "optgroup", "input", "textarea", "keygen", "template", "svg", "g",
      "foreignObject", "desc", "math", "mi", "mo", "mrow", "annotation-xml", "html", "body",
      "form", "p", "div", "span", "li", "dd", "h2", "h3", "xmp", "ruby", "rt", "rb", "rtc",
      "dialog", "applet", "marquee", "object", "button", "br", "hr", "x-y", "frameset",
  };
  expect_same_trees_for_token_soup(tags, 61, 150, [](Random& next, const char* tag, std::uint64_t t) {
    switch (next(8)) {
      case 0: case 1: return std::string("<") + tag + ">";
      case 2: case 3: return std::string("</") + tag + ">";
      case 4: return std::string("<") + tag + " class=c" + std::to_string(next(3)) + ">";
      case 5: return std::string("<") + tag + " id=" + std::to_string(next(2)) + " class=C>";
      default: return "t" + std::to_string(t);
    }
  });
}

// The tag lookups the quick parser makes for `start` and then `levels` repetitions of `level`.
std::size_t tag_lookups_to_parse(const std::string& start, const std::string& level,
                                 std::size_t levels) {
  static const Parser quick(true);
  std::string html = start;
  for (std::size_t i = 0; i < levels; ++i) html += level;
  myhtml_tree_t* tree = myhtml_tree_create();
  myhtml_tree_init(tree, quick.parser);
  const std::size_t before = tag_lookups.load();
  quick.parse(tree, html);
  const std::size_t lookups = tag_lookups.load() - before;
  myhtml_tree_destroy(tree);
  return lookups;
}

// Each of these repeated 4,000 times nests 4,000 elements deep, and its tokens ask about elements
// that are not open or not in scope: a walk down the whole stack for each would be millions of
// steps. A page costs a bounded number of lookups per level instead.
TEST(QuickScopeAnswers, DeepPagesDoNotWalkTheStack) {
  const char* const levels[] = {
      "<div></p>",         "<div></button>",    "<span></x>",        "<span></my-tag>",
      "<div></x>",         "<div></li>",        "<div></dd>",        "<div></dt>",
      "<div></h2>",        "<div></section>",   "<div></object>",    "<div></body>",
      "<div></html>",      "<div></form>",      "<div><li></li>",    "<div><dd></dd>",
      "<div><dt></dt>",    "<div><hr>",         "<div><pre></pre>",  "<div><listing></listing>",
      "<div><form></form>",
  };
  constexpr std::size_t depth = 4000;
  for (const char* level : levels)
    EXPECT_LT(tag_lookups_to_parse("<body>", level, depth), 40 * depth) << level;
  // inside a form, and inside a table (where the elements are placed before it)
  EXPECT_LT(tag_lookups_to_parse("<body><form>", "<div><li></li>", depth), 40 * depth);
  EXPECT_LT(tag_lookups_to_parse("<body><table>", "<div><p>x", depth), 40 * depth);
}

// `pattern` with its first '#' replaced by `number`.
std::string numbered(const char* pattern, std::size_t number) {
  std::string one = pattern;
  if (const auto at = one.find('#'); at != std::string::npos) one.replace(at, 1, std::to_string(number));
  return one;
}

// A page that nests `depth` levels: `opening` repeated, then `middle` once, then `level` repeated;
// a '#' in `opening` or `level` stands for the level's number.
std::string nested_page(const char* opening, const char* middle, const char* level, std::size_t depth) {
  std::string html = "<body>";
  for (std::size_t i = 0; i < depth; ++i) html += numbered(opening, i);
  html += middle;
  for (std::size_t i = 0; i < depth; ++i) html += numbered(level, i);
  return html;
}

// The stack steps of parsing `nested_page(opening, middle, level, depth)`: tag lookups and the
// slots and entries modest's searches look at.
std::size_t stack_steps_to_parse(const char* opening, const char* middle, const char* level,
                                 std::size_t depth) {
  static const Parser quick(true);
  const std::string html = nested_page(opening, middle, level, depth);
  myhtml_tree_t* tree = myhtml_tree_create();
  myhtml_tree_init(tree, quick.parser);
  const std::size_t before = tag_lookups.load() + search_steps.load();
  quick.parse(tree, html);
  const std::size_t steps = tag_lookups.load() + search_steps.load() - before;
  myhtml_tree_destroy(tree);
  return steps;
}

// Tokens whose rules search the stack of open elements from its bottom, look for the node that
// decides the insertion mode, find the place for foster-parented nodes, walk foreign content or
// the list of active formatting elements, or ask about elements that are not special.
TEST(QuickScopeAnswers, DeepPagesDoNotSearchTheStackOrTheFormattingList) {
  struct Case {
    const char* opening;
    const char* middle;
    const char* level;
  };
  const Case cases[] = {
      {"", "", "<div>#<a href=x>link</a>"},           // the adoption agency
      {"", "", "<div>#<b>bold</b>"},
      {"", "", "<div><b>#</b>x"},                      // and rebuilding formatting elements
      {"", "", "<div><a href=#>link"},                 // an a left open, closed by the next
      {"", "", "<div><b class=c#>"},                   // a list of formatting elements that grows
      {"", "", "<div><b class=c#></i>"},               // searched for what it does not hold
      {"", "", "<div><b class=c#><a>#</a>"},
      {"", "", "<div><nobr>#</nobr>"},
      {"", "", "<span>#</b>"},
      {"", "", "<div><table><tr><td>#</td></tr></table>"},  // resetting the insertion mode
      {"", "", "<div><select><option>#</select>"},
      {"", "", "<div><template>#</template>"},
      {"<div>", "<table>", "<input>"},                 // foster parenting below a deep stack
      {"", "", "<div><body>"},                         // is a template open?
      {"", "", "<div><html>"},
      {"<div>", "<template><div>", "<form>#</form>"},
      {"", "", "<div><xmp>#</xmp>"},                   // p in button scope, from rules of modest's own
      {"", "", "<div></dialog>"},
      {"", "", "<div><rt>#"},
      {"", "<table><tr><td>", "<div></th>"},           // in a table cell
      {"", "<table><tr><td>", "<div></p>"},
      {"", "<svg>", "<g>#</x>"},                       // end tags in foreign content
      {"", "<math>", "<mrow>#</x>"},
  };
  constexpr std::size_t depth = 4000;
  for (const Case& c : cases)
    EXPECT_LT(stack_steps_to_parse(c.opening, c.middle, c.level, depth), 40 * depth)
        << c.opening << " " << c.middle << " " << c.level;
}

// The most positions the builder's per-tag lists hold while `html` is parsed.
std::size_t most_positions_listed_to_parse(const std::string& html) {
  static const Parser quick(true);
  myhtml_tree_t* tree = myhtml_tree_create();
  myhtml_tree_init(tree, quick.parser);
  watched_tree = tree;
  most_listed_positions = 0;
  quick.parse(tree, html);
  watched_tree = nullptr;
  myhtml_tree_destroy(tree);
  return most_listed_positions;
}

// An end tag of a formatting element below open blocks takes the element out of the middle of the
// stack and moves everything above it down; a page that does so at every level must leave the
// builder holding about one entry per element, not one per move.
TEST(QuickScopeAnswers, MiddleEditsOfTheStackKeepTheStateAsSmallAsThePage) {
  struct Case {
    const char* opening;  // the elements of one level
    const char* closing;  // once per level, after all of them
  };
  const Case cases[] = {
      {"<b class=c#><div>level", "</b>"},
      {"<em id=#><section>level<span>", "</em>"},
      {"<i title=#><div><article>level", "</i>"},
  };
  constexpr std::size_t depth = 4000;
  for (const Case& c : cases) {
    // modest's own builder takes seconds for these pages at full depth
    expect_same_tree(nested_page(c.opening, "", c.closing, 400));
    const std::string html = nested_page(c.opening, "", c.closing, depth);
    std::size_t elements = 0;  // start tags
    for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1))
      elements += html[at + 1] != '/';
    EXPECT_LT(most_positions_listed_to_parse(html), 2 * elements) << c.opening << " " << c.closing;
  }
}


// Random token soup of formatting elements around blocks, closed out of order: the adoption agency
// edits the middle of a deep stack, in place when the furthest block is just above the element and
// by removals when other elements lie between, with copies that climb the stack.
TEST(QuickScopeAnswers, SameTreesForRandomMiddleEditsOfTheStack) {
  const char* const tags[] = {
      "a", "b", "i", "em", "font", "nobr", "s", "u", "strong", "code", "div", "section", "h2",
      "blockquote", "p", "li", "ul", "span", "article", "table", "td", "object", "template",
      "button", "address", "svg", "math",
  };
  expect_same_trees_for_token_soup(tags, 2027, 200, [](Random& next, const char* tag, std::uint64_t t) {
    switch (next(7)) {
      case 0: case 1: return std::string("<") + tag + " class=c" + std::to_string(next(4)) + ">";
      case 2: return std::string("<") + tag + ">";
      case 3: case 4: return std::string("</") + tag + ">";
      default: return "t" + std::to_string(t);
    }
  });
}

// An end tag of a formatting element whose furthest block is the element just above it moves that
// block down one place and puts a copy of the element above it; the elements above stay where they
// are. A page that does so at every level, up to eight times per end tag as its copy climbs the
// stack, costs a bounded number of steps per level, not one per element above each move.
TEST(QuickScopeAnswers, MiddleEditsOfTheStackTakeStepsInProportionToThePage) {
  struct Case {
    const char* opening;  // the elements of one level
    const char* closing;  // once per level, after all of them
  };
  std::vector<Case> cases = {
      {"<b class=c#><section>level # ", "</b>"},
      {"<b class=c#><h2>level # ", "</b>"},
      {"<b class=c#><blockquote>level # ", "</b>"},
      {"<em id=#><section>level<span>", "</em>"},
  };
  static const std::string formatting[] = {"a", "b", "big", "code", "em", "font", "i", "nobr",
                                           "s", "small", "strike", "strong", "tt", "u"};
  static std::vector<std::string> texts;  // the cases' texts live as long as the cases
  texts.clear();
  texts.reserve(2 * std::size(formatting));
  for (const std::string& tag : formatting) {
    texts.push_back("<" + tag + " class=c#><div>text # ");
    texts.push_back("</" + tag + ">");
  }
  for (std::size_t i = 0; i < texts.size(); i += 2) cases.push_back({texts[i].c_str(), texts[i + 1].c_str()});
  constexpr std::size_t depth = 4000;
  for (const Case& c : cases) {
    expect_same_tree(nested_page(c.opening, "", c.closing, 300));
    // eight rounds of the adoption agency per end tag, a few steps each
    EXPECT_LT(stack_steps_to_parse(c.opening, "", c.closing, depth), 100 * depth) << c.opening;
    const std::string html = nested_page(c.opening, "", c.closing, depth);
    static const Parser quick(true);
    myhtml_tree_t* tree = myhtml_tree_create();
    myhtml_tree_init(tree, quick.parser);
    const TreeBuild build = build_html_tree(tree, html);
    EXPECT_FALSE(build.cut) << c.opening;
    EXPECT_LT(build.steps, 4 * html.size()) << c.opening;
    myhtml_tree_destroy(tree);
  }
}

// The nodes of the tree built from `html`, elements and texts.
std::size_t nodes_built(const std::string& html) {
  testing::internal::CaptureStderr();
  const std::string tree = outline(html, Parser(true));
  testing::internal::GetCapturedStderr();
  return static_cast<std::size_t>(std::count(tree.begin(), tree.end(), '\n'));
}

// Formatting elements reopened before every text: each level reopens all those before it, so the
// tree grows with the square of the page (modest's own builder does the same). The build stops at
// its budget, a few steps a byte, keeps what it built and says so once.
TEST(TreeBudget, PagesThatReopenEveryFormattingElementAreCutAtTheirBudget) {
  struct Case {
    const char* opening;  // one level
    const char* closing;  // once per level, after all of them
  };
  const Case cases[] = {
      {"<b class=c#><p>level # ", "</b>"},
      {"<b class=c#><li>level # ", "</b>"},
      {"<b class=c#><table>level # ", "</b>"},
      {"<table><b class=c#>level # ", "</b>"},  // foster-parented
      {"<font class=c#><li>level # ", "</font>"},
  };
  constexpr std::size_t depth = 1500;
  for (const Case& c : cases) {
    const std::string html = nested_page(c.opening, "", c.closing, depth);
    EXPECT_LE(nodes_built(html), TREE_STEPS_PER_BYTE * html.size() + TREE_STEPS_FREE) << c.opening;

    myhtml_t* parser = myhtml_create();
    myhtml_init(parser, MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0);
    myhtml_tree_t* tree = myhtml_tree_create();
    myhtml_tree_init(tree, parser);
    testing::internal::CaptureStderr();
    const TreeBuild build = build_html_tree(tree, html);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(build.cut) << c.opening;
    EXPECT_EQ(build.budget, tree_step_budget(html.size()));
    // The token at work when the budget ran out is finished: a few hundred steps more at most.
    EXPECT_LE(build.steps, build.budget + 1024) << c.opening;
    // What was built is kept: the levels up to the cut, with their texts.
    EXPECT_NE(myhtml_node_child(myhtml_tree_get_node_body(tree)), nullptr) << c.opening;
    const std::string line = "[crawl] page cut: building its tree took more than " +
                             std::to_string(build.budget) + " steps (16 a byte of its " +
                             std::to_string(html.size()) + " bytes); the rest of the page is not read\n";
    EXPECT_EQ(log, line) << c.opening;
    myhtml_tree_destroy(tree);
    myhtml_destroy(parser);
  }
}

// Ordinary pages and deep ones stay far below their budgets, whole and uncut; the budget stops at its
// ceiling for large pages.
TEST(TreeBudget, OrdinaryAndDeepPagesAreNotCut) {
  const std::string pages[] = {
      "<title>t</title><p>a<b>b<i>c</b>d</i><table><tr><td>x<td>y</table><ul><li>1<li>2</ul>",
      nested_page("<div><b class=c#>level # ", "", "</b></div>", 3000),
      nested_page("<div><a href=#>level # ", "", "", 3000),
      nested_page("<p><b><i><u><s><font color=red>level # ", "", "", 3000),
  };
  for (const std::string& html : pages) {
    static const Parser quick(true);
    myhtml_tree_t* tree = myhtml_tree_create();
    myhtml_tree_init(tree, quick.parser);
    const TreeBuild build = build_html_tree(tree, html);
    EXPECT_FALSE(build.cut);
    EXPECT_LT(build.steps, TREE_STEPS_PER_BYTE / 4 * html.size()) << html.substr(0, 60);
    myhtml_tree_destroy(tree);
    expect_same_tree(html);
  }
  EXPECT_EQ(tree_step_budget(0), TREE_STEPS_FREE);
  EXPECT_EQ(tree_step_budget(1000), 16000 + TREE_STEPS_FREE);
  EXPECT_EQ(tree_step_budget(std::size_t{64} << 20), TREE_STEPS_CEILING);
}

// An allocation of modest's that fails anywhere in a build (modest would go on with a null) throws
// std::bad_alloc, and the tree is dropped whole: every allocation of the build is made to fail in
// turn, on ordinary pages of several sizes (modest allocates in blocks, so each size puts the
// allocations at other points of the build) and on pages cut at their budget.
TEST(TreeBudget, AnAllocationThatFailsInTheBuildThrows) {
  const std::string ordinary =
      "<!DOCTYPE html><html><head><title>T &amp; t</title><style>p{color:red}</style></head><body>"
      "<p class=x>a<b>b<i>c</b>d</i><table><tr><td>x<td>y<b>z</table><ul><li>1<li>2</ul>"
      "<svg><g><title>s</title></g></svg><select><option>o</select><template>t</template>"
      "<a href=1>one<a href=2>two</a><!-- c --><script>var x = '<p>';</script>text</body></html>";
  struct Page {
    std::string html;
    std::size_t stride = 1;  // every allocation fails in turn, or every stride-th
  };
  std::vector<Page> pages;
  for (const std::size_t copies : {1, 3, 10, 30, 100}) {
    std::string html;
    for (std::size_t i = 0; i < copies; ++i) html += ordinary;
    pages.push_back({html});
  }
  pages.push_back({nested_page("<b class=c#><p>level # ", "", "</b>", 200)});
  pages.push_back({nested_page("<b class=c#><p>level # ", "", "</b>", 1200), 17});  // cut
  std::size_t failures = 0;
  testing::internal::CaptureStderr();
  for (const Page& page : pages) {
    for (std::size_t allowed = 0;; allowed += page.stride) {
      ASSERT_LT(allowed, 100000u) << "the build never finished";
      fail_parser_allocations_after(allowed);
      try {
        const HtmlDocument document = HtmlDocument::parse(page.html);
        fail_parser_allocations_after(std::nullopt);
        EXPECT_GT(document.element_count(), 3u);
        break;
      } catch (const std::bad_alloc&) {
        ++failures;
      }
      fail_parser_allocations_after(std::nullopt);
    }
  }
  testing::internal::GetCapturedStderr();
  EXPECT_GT(failures, 150u);
}

}  // namespace
}  // namespace lf
