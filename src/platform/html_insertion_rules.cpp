// The insertion-mode rules of modest that walk the stack themselves, taken over for quick trees:
// word for word modest's, but asking the stack's facts. Every other token goes to modest's rule.
#include "platform/html_builder_state.h"

#include <myhtml/rules.h>
#include <myhtml/tag.h>
#include <myhtml/token.h>

namespace lf::html_builder {

namespace {

// The close flag is tested with a mask because the token type is a set of bits.
bool is_closing(const myhtml_token_node_t* token) { return token->type & MyHTML_TOKEN_TYPE_CLOSE; }

void clear_frameset_ok(myhtml_tree_t* tree) {
  // The bitwise and yields an integer, so the result is cast back to the flags enum. Only the
  // frameset-ok bit is cleared.
  tree->flags = static_cast<myhtml_tree_flags>(tree->flags & ~MyHTML_TREE_FLAGS_FRAMESET_OK);
}

void close_p_in_button_scope(myhtml_tree_t* tree, myhtml_token_node_t* token) {
  // An open p is closed only when one is in button scope. With none, nothing is popped.
  if (myhtml_tree_element_in_scope(tree, MyHTML_TAG_P, MyHTML_NAMESPACE_HTML, MyHTML_TAG_CATEGORIES_SCOPE_BUTTON))
    myhtml_tree_tags_close_p(tree, token);
}

// html_template is the 1-based position of the topmost HTML template on the stack, or 0 when there
// is none. Any nonzero value means a template is open somewhere on the stack, not only at the top.
bool template_open(BuilderState& state) { return top_facts(state).html_template != 0; }

// li, dd and dt: the walk down the stack closes the nearest such item unless a special element
// other than address, div and p comes first.
void close_list_item(BuilderState& state, myhtml_tag_id_t first, myhtml_tag_id_t second) {
  // For dd and dt both tags are looked up and the higher one wins. With html, body, dl, dd, div,
  // dt at positions 0 to 5, the dt at 5 is chosen. For li the second lookup is skipped.
  std::optional<std::size_t> item = topmost(state, first, MyHTML_NAMESPACE_HTML);
  if (second != first)
    if (const auto other = topmost(state, second, MyHTML_NAMESPACE_HTML); other && (!item || *other > *item))
      item = other;
  // item_walk_end is the 1-based position of the topmost special element other than address, div
  // and p. An item that reaches does not accept against it is left open, as is the case where no
  // item was found.
  if (!item || !reaches(*item, top_facts(state).item_walk_end)) return;
  // The tag is read from the chosen node. A dt closing an open dd therefore excludes dd from the
  // implied end tags generated next.
  const myhtml_tag_id_t tag = state.tree->open_elements->list[*item]->tag_id;
  myhtml_tree_generate_implied_end_tags(state.tree, tag, MyHTML_NAMESPACE_HTML);
  myhtml_tree_open_elements_pop_until(state.tree, tag, MyHTML_NAMESPACE_HTML, false);
}

bool heading_in_scope(BuilderState& state) {
  const std::uint32_t end = top_facts(state).scope;
  // The loop covers every tag id from H1 to H6, so it counts on the six heading ids being
  // consecutive. The first heading whose topmost position passes the scope check ends the search.
  for (myhtml_tag_id_t heading = MyHTML_TAG_H1; heading <= MyHTML_TAG_H6; ++heading)
    if (const auto at = topmost(state, heading, MyHTML_NAMESPACE_HTML); at && reaches(*at, end)) return true;
  return false;
}

// <html> and <body> in body give their attributes to the open element unless a template is open.
void add_attributes(myhtml_tree_t* tree, myhtml_token_node_t* token, myhtml_tree_node_t* element) {
  // An element with no token simply adopts the new one, attributes and all, with nothing to copy.
  if (!element->token) {
    element->token = token;
    return;
  }
  // Both tokens are waited on before the copy, since either may not be finished yet.
  myhtml_token_node_wait_for_done(tree->token, token);
  myhtml_token_node_wait_for_done(tree->token, element->token);
  myhtml_token_node_attr_copy_with_check(tree->token, token, element->token, tree->mcasync_rules_attr_id);
}

bool end_form(BuilderState& state) {
  myhtml_tree_t* const tree = state.tree;
  // Inside a template the form pointer is neither read nor cleared. The form is closed by tag,
  // like any element in scope.
  if (template_open(state)) {
    if (!myhtml_tree_element_in_scope(tree, MyHTML_TAG_FORM, MyHTML_NAMESPACE_HTML, MyHTML_TAG_CATEGORIES_SCOPE))
      return false;
    myhtml_tree_generate_implied_end_tags(tree, 0, MyHTML_NAMESPACE_UNDEF);
    myhtml_tree_open_elements_pop_until(tree, MyHTML_TAG_FORM, MyHTML_NAMESPACE_HTML, false);
    return false;
  }
  // The pointer is cleared before any check. It ends up null even when the form is off the stack
  // or out of scope and the token is then ignored.
  myhtml_tree_node_t* const form = tree->node_form;
  tree->node_form = nullptr;
  if (!form) return false;
  // stack_position reads the position stamped on the node when its facts were computed. It accepts
  // it only if the stack still holds that node there.
  const auto position = stack_position(state, form);
  if (!position || !reaches(*position, top_facts(state).scope)) return false;
  myhtml_tree_generate_implied_end_tags(tree, 0, MyHTML_NAMESPACE_UNDEF);
  // The form is removed from wherever it sits instead of popped, so elements opened inside it stay
  // open. This goes to the removal hook in this program, which shifts the entries above it down by
  // one.
  myhtml_tree_open_elements_remove(tree, form);
  return false;
}

// A true result means the token must be processed again in the insertion mode set here. False
// means it was consumed or ignored. Tags not handled here go to modest's rule unchanged.
bool in_body(BuilderState& state, myhtml_token_node_t* token, bool (*modest)(myhtml_tree_t*, myhtml_token_node_t*)) {
  myhtml_tree_t* const tree = state.tree;
  myhtml_tree_list_t* const stack = tree->open_elements;
  if (is_closing(token)) {
    switch (token->tag_id) {
      case MyHTML_TAG_BODY: case MyHTML_TAG_HTML:
        // modest also walks the whole stack here, for a parse error only.
        if (!myhtml_tree_element_in_scope(tree, MyHTML_TAG_BODY, MyHTML_NAMESPACE_HTML, MyHTML_TAG_CATEGORIES_SCOPE))
          return false;
        // Once body is in scope the mode becomes after body. </html> returns true so it is
        // processed again in that mode, while </body> is consumed.
        tree->insert_mode = MyHTML_INSERTION_MODE_AFTER_BODY;
        return token->tag_id == MyHTML_TAG_HTML;
      case MyHTML_TAG_FORM:
        return end_form(state);
      case MyHTML_TAG_H1: case MyHTML_TAG_H2: case MyHTML_TAG_H3: case MyHTML_TAG_H4:
      case MyHTML_TAG_H5: case MyHTML_TAG_H6:
        // modest walks the stack for any heading in scope; with none there is nothing to do.
        return heading_in_scope(state) ? modest(tree, token) : false;
      default:
        return modest(tree, token);
    }
  }
  switch (token->tag_id) {
    case MyHTML_TAG_LI:
      // Frameset-ok is cleared, any open li the walk reaches is closed, and a p in button scope is
      // closed, all before the new li is inserted.
      clear_frameset_ok(tree);
      close_list_item(state, MyHTML_TAG_LI, MyHTML_TAG_LI);
      close_p_in_button_scope(tree, token);
      myhtml_tree_node_insert_html_element(tree, token);
      return false;

    case MyHTML_TAG_DD: case MyHTML_TAG_DT:
      clear_frameset_ok(tree);
      // Whichever of dd and dt is nearer the top is closed, so a dt ends an open dd and the other
      // way round.
      close_list_item(state, MyHTML_TAG_DD, MyHTML_TAG_DT);
      close_p_in_button_scope(tree, token);
      myhtml_tree_node_insert_html_element(tree, token);
      return false;

    case MyHTML_TAG_HTML:
      // The html element is at position 0. With a template open, or an empty stack, the start tag
      // is ignored.
      if (template_open(state) || stack->length == 0) return false;
      add_attributes(tree, token, stack->list[0]);
      return false;

    case MyHTML_TAG_BODY:
      // Attributes go only to a body at position 1. A one-element stack, a different second
      // element or an open template ignores the token and leaves frameset-ok set.
      if (stack->length <= 1 || !myhtml_is_html_node(stack->list[1], MyHTML_TAG_BODY) || template_open(state))
        return false;
      clear_frameset_ok(tree);
      add_attributes(tree, token, stack->list[1]);
      return false;

    case MyHTML_TAG_FORM: {
      const bool in_template = template_open(state);
      // Outside a template a second form is ignored while the form pointer is set. Inside one the
      // form is inserted and the pointer is left as it was.
      if (tree->node_form && !in_template) return false;
      close_p_in_button_scope(tree, token);
      myhtml_tree_node_t* form = myhtml_tree_node_insert_html_element(tree, token);
      if (!in_template) tree->node_form = form;
      return false;
    }

    default:
      return modest(tree, token);
  }
}

// <table> and </table> in a table pop the table and reset the mode; <form> in a table asks
// whether a template is open.
bool in_table(BuilderState& state, myhtml_token_node_t* token, bool (*modest)(myhtml_tree_t*, myhtml_token_node_t*)) {
  myhtml_tree_t* const tree = state.tree;
  const bool closing = is_closing(token);
  // Both <table> and </table> need a table in table scope; without one the token is ignored.
  if (token->tag_id == MyHTML_TAG_TABLE) {
    myhtml_tree_node_t* table =
        myhtml_tree_element_in_scope(tree, MyHTML_TAG_TABLE, MyHTML_NAMESPACE_HTML, MyHTML_TAG_CATEGORIES_SCOPE_TABLE);
    if (!table) return false;
    // The end tag pops to the exact node found and is consumed. The start tag pops by tag and
    // returns true, so the new table is processed again in the mode reset below.
    if (closing)
      myhtml_tree_open_elements_pop_until_by_node(tree, table, false);
    else
      myhtml_tree_open_elements_pop_until(tree, MyHTML_TAG_TABLE, MyHTML_NAMESPACE_HTML, false);
    reset_insertion_mode(state);
    return !closing;
  }
  // A form here is ignored with a template open or a form pointer set. Otherwise it is inserted,
  // remembered as the form pointer and popped at once, so it stays empty. The in-body call after
  // it reaches this file's rule, which then finds the pointer set outside a template and returns
  // false.
  if (token->tag_id == MyHTML_TAG_FORM && !closing) {
    if (template_open(state) || tree->node_form) return false;
    tree->node_form = myhtml_tree_node_insert_html_element(tree, token);
    myhtml_tree_open_elements_pop(tree);
    // modest hands the token to the in-body rules as well.
    return myhtml_insertion_mode_in_body(tree, token);
  }
  return modest(tree, token);
}

// </template>, wherever it is handed to the in-head rules.
bool in_head(BuilderState& state, myhtml_token_node_t* token, bool (*modest)(myhtml_tree_t*, myhtml_token_node_t*)) {
  myhtml_tree_t* const tree = state.tree;
  // Every token but </template> goes to modest's in-head rule.
  if (!(is_closing(token) && token->tag_id == MyHTML_TAG_TEMPLATE)) return modest(tree, token);
  // With no HTML template anywhere on the stack the end tag is ignored.
  if (!template_open(state)) return false;
  myhtml_tree_generate_all_implied_end_tags(tree, 0, MyHTML_NAMESPACE_UNDEF);
  myhtml_tree_open_elements_pop_until(tree, MyHTML_TAG_TEMPLATE, MyHTML_NAMESPACE_HTML, false);
  myhtml_tree_active_formatting_up_to_last_marker(tree);
  // The template insertion mode is popped before the reset, because the reset reads the top of
  // that list when an outer template decides the mode.
  myhtml_tree_template_insertion_pop(tree);
  reset_insertion_mode(state);
  return false;
}

// </select>, and the start tags that close a select.
bool in_select(BuilderState& state, myhtml_token_node_t* token, bool (*modest)(myhtml_tree_t*, myhtml_token_node_t*)) {
  myhtml_tree_t* const tree = state.tree;
  const myhtml_tag_id_t tag = token->tag_id;
  bool reprocess = false;
  // An end tag other than </select>, or a start tag other than select, input, keygen and textarea,
  // goes to modest. <select> and </select> close the select and are consumed. The other three
  // close it and return true to be processed again.
  if (is_closing(token)) {
    if (tag != MyHTML_TAG_SELECT) return modest(tree, token);
  } else if (tag == MyHTML_TAG_INPUT || tag == MyHTML_TAG_KEYGEN || tag == MyHTML_TAG_TEXTAREA) {
    reprocess = true;
  } else if (tag != MyHTML_TAG_SELECT) {
    return modest(tree, token);
  }
  myhtml_tree_node_t* select =
      myhtml_tree_element_in_scope(tree, MyHTML_TAG_SELECT, MyHTML_NAMESPACE_HTML, MyHTML_TAG_CATEGORIES_SCOPE_SELECT);
  // With no select in select scope the token is ignored, so input, keygen and textarea are not
  // reprocessed either.
  if (!select) return false;
  myhtml_tree_open_elements_pop_until_by_node(tree, select, false);
  reset_insertion_mode(state);
  return reprocess;
}

// Table tags close a select inside a table.
bool in_select_in_table(BuilderState& state, myhtml_token_node_t* token,
                        bool (*modest)(myhtml_tree_t*, myhtml_token_node_t*)) {
  myhtml_tree_t* const tree = state.tree;
  switch (token->tag_id) {
    case MyHTML_TAG_CAPTION: case MyHTML_TAG_TABLE: case MyHTML_TAG_TBODY: case MyHTML_TAG_TD:
    case MyHTML_TAG_TFOOT: case MyHTML_TAG_TH: case MyHTML_TAG_THEAD: case MyHTML_TAG_TR:
      break;
    default:
      return modest(tree, token);
  }
  // An end tag needs an element of its own tag in table scope or it is ignored. A start tag always
  // closes the select.
  if (is_closing(token) &&
      !myhtml_tree_element_in_scope(tree, token->tag_id, MyHTML_NAMESPACE_HTML, MyHTML_TAG_CATEGORIES_SCOPE_TABLE))
    return false;
  myhtml_tree_open_elements_pop_until(tree, MyHTML_TAG_SELECT, MyHTML_NAMESPACE_HTML, false);
  reset_insertion_mode(state);
  // Returns true so the table tag is processed again once the select is gone.
  return true;
}

// "Any other end tag" in SVG or MathML: modest looks from the current node down to the first HTML
// element below it (the bottom one excluded) for an element of that tag, and hands the token to the
// current insertion mode when there is none.
bool end_tag_in_foreign_content(BuilderState& state, myhtml_token_node_t* token) {
  myhtml_tree_t* const tree = state.tree;
  const std::size_t length = tree->open_elements->length;
  if (length >= 2) {
    // html is the 1-based position of the topmost HTML element below the current node, so
    // positions from html up lie above it. The floor of 1 keeps position 0 out. With html, body,
    // svg, g at 0 to 3, html is 2: </svg> finds svg at 2 and pops to it, while </body> finds body
    // at 1 and goes to the mode's rule.
    const std::uint32_t html = facts_at(state, length - 2).html;
    const std::size_t lowest = html > 1 ? html : 1;
    // Any namespace matches, and topmost gives the highest position across namespaces. A match
    // under the limit means none lies above it.
    if (const auto match = topmost(state, token->tag_id, MyHTML_NAMESPACE_UNDEF); match && *match >= lowest) {
      myhtml_tree_open_elements_pop_until_by_node(tree, tree->open_elements->list[*match], false);
      return false;
    }
  }
  // With fewer than two nodes or no match, the token goes to the current insertion mode's rule
  // through the parser's table.
  return tree->myhtml->insertion_func[tree->insert_mode](tree, token);
}

enum myhtml_insertion_mode mode_after_select(BuilderState& state, std::size_t position) {
  // A select at position 0 has nothing below it.
  if (position == 0) return MyHTML_INSERTION_MODE_IN_SELECT;
  // template_or_table is the 1-based position of the topmost template or table, of any namespace,
  // below the select. Only a table there gives in select in table.
  const std::uint32_t ancestor = facts_at(state, position - 1).template_or_table;
  if (ancestor && state.tree->open_elements->list[ancestor - 1]->tag_id == MyHTML_TAG_TABLE)
    return MyHTML_INSERTION_MODE_IN_SELECT_IN_TABLE;
  return MyHTML_INSERTION_MODE_IN_SELECT;
}

}  // namespace

// modest's "reset the insertion mode appropriately", starting at the node its walk stops at.
void reset_insertion_mode(BuilderState& state) {
  myhtml_tree_t* const tree = state.tree;
  myhtml_tree_list_t* const stack = tree->open_elements;
  // With an empty stack the mode is left as it was.
  if (stack->length == 0) return;
  // mode_decider is the 1-based position of the topmost node above position 0 that settles the
  // mode. 0 means the walk reaches the bottom node, which counts as last and may give way to the
  // fragment's context element.
  const std::uint32_t decider = top_facts(state).mode_decider;
  const bool last = decider == 0;
  std::size_t position = last ? 0 : decider - 1;
  myhtml_tree_node_t* node = stack->list[position];
  if (last && tree->fragment) node = tree->fragment;
  // Non-HTML nodes never become the decider, so this catches only the bottom node or the context
  // element.
  if (node->ns != MyHTML_NAMESPACE_HTML) {
    tree->insert_mode = MyHTML_INSERTION_MODE_IN_BODY;
    return;
  }
  enum myhtml_insertion_mode mode = MyHTML_INSERTION_MODE_IN_BODY;
  switch (node->tag_id) {
    case MyHTML_TAG_SELECT: mode = last ? MyHTML_INSERTION_MODE_IN_SELECT : mode_after_select(state, position); break;
    // A td, th or head reached as the last node gives in body instead of in cell or in head.
    case MyHTML_TAG_TD: case MyHTML_TAG_TH: mode = last ? MyHTML_INSERTION_MODE_IN_BODY : MyHTML_INSERTION_MODE_IN_CELL; break;
    case MyHTML_TAG_TR: mode = MyHTML_INSERTION_MODE_IN_ROW; break;
    case MyHTML_TAG_TBODY: case MyHTML_TAG_THEAD: case MyHTML_TAG_TFOOT: mode = MyHTML_INSERTION_MODE_IN_TABLE_BODY; break;
    case MyHTML_TAG_CAPTION: mode = MyHTML_INSERTION_MODE_IN_CAPTION; break;
    case MyHTML_TAG_COLGROUP: mode = MyHTML_INSERTION_MODE_IN_COLUMN_GROUP; break;
    case MyHTML_TAG_TABLE: mode = MyHTML_INSERTION_MODE_IN_TABLE; break;
    case MyHTML_TAG_TEMPLATE:
      // This expects the template insertion modes to be non-empty whenever a template decides the
      // mode.
      mode = tree->template_insertion->list[tree->template_insertion->length - 1];
      break;
    case MyHTML_TAG_HEAD: mode = last ? MyHTML_INSERTION_MODE_IN_BODY : MyHTML_INSERTION_MODE_IN_HEAD; break;
    case MyHTML_TAG_FRAMESET: mode = MyHTML_INSERTION_MODE_IN_FRAMESET; break;
    case MyHTML_TAG_HTML:
      mode = tree->node_head ? MyHTML_INSERTION_MODE_AFTER_HEAD : MyHTML_INSERTION_MODE_BEFORE_HEAD;
      break;
    // Body, and any tag not listed, which can only be the bottom or context node, keep in body.
    default: break;
  }
  tree->insert_mode = mode;
}

}  // namespace lf::html_builder

using namespace lf::html_builder;

namespace {
using Rule = bool (*)(myhtml_tree_t*, myhtml_token_node_t*);

bool take_over(myhtml_tree_t* tree, myhtml_token_node_t* token, Rule modest,
               bool (*ours)(BuilderState&, myhtml_token_node_t*, Rule)) {
  // Trees without builder state get modest's rule untouched.
  BuilderState* state = builder_state(tree);
  return state ? ours(*state, token, modest) : modest(tree, token);
}
}  // namespace

// The rules call each other through modest's symbol table (the cell rules call the body rules,
// the row rules the table rules), so every road leads here.
extern "C" bool myhtml_insertion_mode_in_body(myhtml_tree_t* tree, myhtml_token_node_t* token) {
  // The static is initialised on the first call only, so modest_own runs once per rule.
  static const auto modest = modest_own(&myhtml_insertion_mode_in_body, "myhtml_insertion_mode_in_body");
  return take_over(tree, token, modest, in_body);
}

extern "C" bool myhtml_insertion_mode_in_table(myhtml_tree_t* tree, myhtml_token_node_t* token) {
  static const auto modest = modest_own(&myhtml_insertion_mode_in_table, "myhtml_insertion_mode_in_table");
  return take_over(tree, token, modest, in_table);
}

extern "C" bool myhtml_insertion_mode_in_head(myhtml_tree_t* tree, myhtml_token_node_t* token) {
  static const auto modest = modest_own(&myhtml_insertion_mode_in_head, "myhtml_insertion_mode_in_head");
  return take_over(tree, token, modest, in_head);
}

extern "C" bool myhtml_insertion_mode_in_select(myhtml_tree_t* tree, myhtml_token_node_t* token) {
  static const auto modest = modest_own(&myhtml_insertion_mode_in_select, "myhtml_insertion_mode_in_select");
  return take_over(tree, token, modest, in_select);
}

extern "C" bool myhtml_insertion_mode_in_select_in_table(myhtml_tree_t* tree, myhtml_token_node_t* token) {
  static const auto modest = modest_own(&myhtml_insertion_mode_in_select_in_table,
                                        "myhtml_insertion_mode_in_select_in_table");
  return take_over(tree, token, modest, in_select_in_table);
}

extern "C" bool myhtml_insertion_mode_in_foreign_content(myhtml_tree_t* tree, myhtml_token_node_t* token) {
  static const auto modest = modest_own(&myhtml_insertion_mode_in_foreign_content,
                                        "myhtml_insertion_mode_in_foreign_content");
  BuilderState* state = builder_state(tree);
  // Start tags, and trees without builder state, keep modest's rule.
  if (!state || !is_closing(token)) return modest(tree, token);
  const myhtml_tree_node_t* current = myhtml_tree_current_node(tree);
  // </script> while the current node is an SVG script is left to modest.
  if (token->tag_id == MyHTML_TAG_SCRIPT && current->tag_id == MyHTML_TAG_SCRIPT &&
      current->ns == MyHTML_NAMESPACE_SVG)
    return modest(tree, token);
  return end_tag_in_foreign_content(*state, token);
}

// Where a node goes; with foster parenting, beside the last table or into the last template.
extern "C" myhtml_tree_node_t* myhtml_tree_appropriate_place_inserting(myhtml_tree_t* tree,
                                                                      myhtml_tree_node_t* override_target,
                                                                      enum myhtml_tree_insertion_mode* mode) {
  static const auto modest = modest_own(&myhtml_tree_appropriate_place_inserting,
                                        "myhtml_tree_appropriate_place_inserting");
  BuilderState* state = builder_state(tree);
  if (!state) return modest(tree, override_target, mode);
  *mode = MyHTML_TREE_INSERTION_MODE_DEFAULT;
  // With no override the target is the current node. Only an HTML table, tbody, tfoot, thead or tr
  // target is foster parented.
  myhtml_tree_node_t* target = override_target ? override_target : myhtml_tree_current_node(tree);
  if (!tree->foster_parenting || target->ns != MyHTML_NAMESPACE_HTML) return target;
  switch (target->tag_id) {
    case MyHTML_TAG_TABLE: case MyHTML_TAG_TBODY: case MyHTML_TAG_TFOOT: case MyHTML_TAG_THEAD: case MyHTML_TAG_TR:
      break;
    default:
      return target;
  }
  myhtml_tree_node_t** const stack = tree->open_elements->list;
  const StackFacts& facts = top_facts(*state);
  // Positions are 1-based, so a template at 5 above a table at 3 wins, and with no table any
  // template wins. The template node itself is returned with the default mode.
  if (facts.html_template && (!facts.html_table || facts.html_template > facts.html_table))
    return stack[facts.html_template - 1];
  // With neither template nor table, the bottom element of the stack takes the node.
  if (!facts.html_table) return stack[0];
  myhtml_tree_node_t* table = stack[facts.html_table - 1];
  // A table with no parent sends the node to the element just below it on the stack, at 0-based
  // position html_table minus 2.
  if (!table->parent) return stack[facts.html_table - 2];
  // A table with no previous sibling takes the node right before itself. Otherwise the node goes
  // after that sibling, which also lands it just before the table.
  if (!table->prev) {
    *mode = MyHTML_TREE_INSERTION_MODE_BEFORE;
    return table;
  }
  *mode = MyHTML_TREE_INSERTION_MODE_AFTER;
  return table->prev;
}
