// The quick answers ("a p element in button scope?", "is there an element of this name to close?")
// must build exactly the trees modest builds on its own: both parsers read the same documents
// (hand-made cases for every way the stack of open elements changes, then many random ones) and
// their trees are compared node by node. And they must not walk the stack: deep pages are parsed
// while counting the tag lookups every stack walk makes, modest's and ours.
#include "platform/html_scope_memo.h"

#include <gtest/gtest.h>
#include <myhtml/myhtml.h>
#include <myhtml/tag.h>

#include <dlfcn.h>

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

namespace lf {
namespace {

struct Parser {
  explicit Parser(bool quick) {
    myhtml_init(parser, MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0);
    if (quick) use_quick_scope_answers(parser);
  }
  ~Parser() { myhtml_destroy(parser); }
  myhtml_t* parser = myhtml_create();
};

// The tree as one line per node: depth, namespace, tag and, for text and comments, the text.
std::string outline(const std::string& html, const Parser& parser) {
  myhtml_tree_t* tree = myhtml_tree_create();
  myhtml_tree_init(tree, parser.parser);
  myhtml_parse(tree, MyENCODING_UTF_8, html.data(), html.size());
  std::string out;
  myhtml_tree_node_t* const document = myhtml_tree_get_document(tree);
  myhtml_tree_node_t* node = myhtml_node_child(document);
  std::size_t depth = 0;
  while (node) {
    out += std::to_string(depth) + " " + std::to_string(myhtml_node_namespace(node)) + " " +
           std::to_string(myhtml_node_tag_id(node));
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
  constexpr std::size_t tag_count = sizeof(tags) / sizeof(tags[0]);
  auto next = Random{8};
  for (int document = 0; document < 3000; ++document) {
    std::string html = next(4) == 0 ? "<!DOCTYPE html>" : "";
    const std::uint64_t tokens = 1 + next(150);
    for (std::uint64_t t = 0; t < tokens; ++t) {
      const char* tag = tags[next(tag_count)];
      switch (next(6)) {
        case 0: case 1: html += std::string("<") + tag + ">"; break;
        case 2: case 3: html += std::string("</") + tag + ">"; break;
        case 4: html += "t" + std::to_string(t); break;
        default: html += "\n"; break;
      }
    }
    expect_same_tree(html);
    if (HasFatalFailure()) return;
  }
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
  myhtml_parse(tree, MyENCODING_UTF_8, html.data(), html.size());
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

}  // namespace
}  // namespace lf
