// The quick answers ("a p element in button scope?", "a button in scope?") must build exactly the
// trees modest builds on its own: both parsers read the same documents (hand-made cases for every
// way the stack of open elements changes, then many random ones) and their trees are compared
// node by node.
#include "platform/html_scope_memo.h"

#include <gtest/gtest.h>
#include <myhtml/myhtml.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  std::uint64_t state = 20261214;
  auto next = [&state](std::uint64_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % below;
  };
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

}  // namespace
}  // namespace lf
