#include "platform/html_scope_memo.h"

#include <myhtml/rules.h>
#include <myhtml/tag.h>
#include <myhtml/token.h>
#include <myhtml/tree.h>

#include <array>
#include <cstdint>

// modest's "in table" rules; exported by the library, not declared in its headers.
extern "C" bool myhtml_insertion_mode_in_table(myhtml_tree_t* tree, myhtml_token_node_t* token);

namespace lf {

namespace {

// The memo of a node on the stack of open elements sums up the stack from the bottom up to that
// node: for each question the tree builder asks by walking down from the top, what that walk
// finds first when it starts at this node. A node's memo is computed from the memo of the node
// below it, so each node is summed up once while it stays on the stack.
//
// The summary stays right while the node is on the stack, because of how the stack changes: at
// the top (pushes and pops), and in the middle only by the adoption agency, which takes out,
// replaces or puts in elements that are not special, between the formatting element and the
// nearest special element above it. Every fact below is about special elements (the targets
// and the elements that end a scope or a walk are all special), except the run signature,
// which only ever answers "maybe" wrongly, never "no". The one special element taken out of the
// middle is a form closed by </form>, and that rule clears the memos above it.
//
// A memo is a number in the node's user-data field with bit 0 set, so never a pointer.
using Memo = std::uint64_t;
constexpr Memo MARK = 1;

// Bits 1–33: HTML elements asked about "in scope" that are present above the nearest element
// that ends a scope.
constexpr unsigned SCOPE_SHIFT = 1;
constexpr unsigned HEADING_BIT = 0;  // one bit for h1–h6
constexpr myhtml_tag_id_t SCOPE_TARGETS[] = {
    MyHTML_TAG_H1, MyHTML_TAG_ADDRESS, MyHTML_TAG_ARTICLE, MyHTML_TAG_ASIDE,
    MyHTML_TAG_BLOCKQUOTE, MyHTML_TAG_BUTTON, MyHTML_TAG_CENTER, MyHTML_TAG_DETAILS,
    MyHTML_TAG_DIR, MyHTML_TAG_DIV, MyHTML_TAG_DL, MyHTML_TAG_FIELDSET,
    MyHTML_TAG_FIGCAPTION, MyHTML_TAG_FIGURE, MyHTML_TAG_FOOTER, MyHTML_TAG_HEADER,
    MyHTML_TAG_HGROUP, MyHTML_TAG_LISTING, MyHTML_TAG_MAIN, MyHTML_TAG_MENU, MyHTML_TAG_NAV,
    MyHTML_TAG_OL, MyHTML_TAG_PRE, MyHTML_TAG_SECTION, MyHTML_TAG_SUMMARY, MyHTML_TAG_UL,
    MyHTML_TAG_BODY, MyHTML_TAG_DD, MyHTML_TAG_DT, MyHTML_TAG_APPLET, MyHTML_TAG_MARQUEE,
    MyHTML_TAG_OBJECT, MyHTML_TAG_FORM,
};
constexpr unsigned SCOPE_TARGET_COUNT = sizeof(SCOPE_TARGETS) / sizeof(SCOPE_TARGETS[0]);
constexpr Memo SCOPE_MASK = ((Memo{1} << SCOPE_TARGET_COUNT) - 1) << SCOPE_SHIFT;

constexpr unsigned NEXT = SCOPE_SHIFT + SCOPE_TARGET_COUNT;
constexpr Memo P_IN_BUTTON_SCOPE = Memo{1} << NEXT;
constexpr Memo LI_IN_LIST_ITEM_SCOPE = Memo{1} << (NEXT + 1);
constexpr Memo TEMPLATE_OPEN = Memo{1} << (NEXT + 2);
// What the walks of the li, dd and dt start tags find: the item to close, or nothing.
constexpr Memo LI_TO_CLOSE = Memo{1} << (NEXT + 3);
constexpr Memo DD_TO_CLOSE = Memo{1} << (NEXT + 4);
constexpr Memo DT_TO_CLOSE = Memo{1} << (NEXT + 5);
// The tag of the nearest special element if it is an HTML element, else 0.
constexpr unsigned SPECIAL_SHIFT = NEXT + 6;
constexpr Memo SPECIAL_MASK = Memo{0xFF} << SPECIAL_SHIFT;
// One bit per tag id modulo RUN_BITS for the HTML elements above the nearest special element.
constexpr unsigned RUN_SHIFT = SPECIAL_SHIFT + 8;
constexpr unsigned RUN_BITS = 64 - RUN_SHIFT;
static_assert(RUN_BITS >= 8, "the memo needs room for the run signature");

constexpr std::array<unsigned, MyHTML_TAG_LAST_ENTRY> scope_bits() {
  std::array<unsigned, MyHTML_TAG_LAST_ENTRY> bits{};
  for (unsigned i = 0; i < SCOPE_TARGET_COUNT; ++i) bits[SCOPE_TARGETS[i]] = SCOPE_SHIFT + i;
  for (myhtml_tag_id_t h = MyHTML_TAG_H2; h <= MyHTML_TAG_H6; ++h)
    bits[h] = SCOPE_SHIFT + HEADING_BIT;
  return bits;
}
constexpr auto SCOPE_BIT = scope_bits();

Memo scope_bit(myhtml_tag_id_t tag) {
  return tag < SCOPE_BIT.size() && SCOPE_BIT[tag] ? Memo{1} << SCOPE_BIT[tag] : 0;
}

Memo run_bit(myhtml_tag_id_t tag) { return Memo{1} << (RUN_SHIFT + tag % RUN_BITS); }

bool is_memo(const void* data) { return reinterpret_cast<std::uintptr_t>(data) & MARK; }

bool is_html(const myhtml_tree_node_t* node, myhtml_tag_id_t tag) {
  return node->tag_id == tag && node->ns == MyHTML_NAMESPACE_HTML;
}

unsigned categories(myhtml_tree_t* tree, myhtml_tag_id_t tag, myhtml_namespace_t ns) {
  return myhtml_tag_get_by_id(tree->tags, tag)->cats[ns];
}

// The memo of `node` given the memo of the node below it.
Memo summarise(myhtml_tree_t* tree, const myhtml_tree_node_t* node, Memo below) {
  const myhtml_tag_id_t tag = node->tag_id;
  const bool html = node->ns == MyHTML_NAMESPACE_HTML;
  const unsigned cats = categories(tree, tag, node->ns);
  const bool special = cats & MyHTML_TAG_CATEGORIES_SPECIAL;
  Memo memo = below;

  if (cats & MyHTML_TAG_CATEGORIES_SCOPE) memo &= ~SCOPE_MASK;
  if (html) memo |= scope_bit(tag);
  if (cats & MyHTML_TAG_CATEGORIES_SCOPE_BUTTON) memo &= ~P_IN_BUTTON_SCOPE;
  if (html && tag == MyHTML_TAG_P) memo |= P_IN_BUTTON_SCOPE;
  if (cats & MyHTML_TAG_CATEGORIES_SCOPE_LIST_ITEM) memo &= ~LI_IN_LIST_ITEM_SCOPE;
  if (html && tag == MyHTML_TAG_LI) memo |= LI_IN_LIST_ITEM_SCOPE;
  if (html && tag == MyHTML_TAG_TEMPLATE) memo |= TEMPLATE_OPEN;

  // The li, dd and dt walks stop at special elements other than address, div and p.
  const bool ends_item_walk =
      special && !(html && (tag == MyHTML_TAG_ADDRESS || tag == MyHTML_TAG_DIV || tag == MyHTML_TAG_P));
  if (html && tag == MyHTML_TAG_LI) memo |= LI_TO_CLOSE;
  else if (ends_item_walk) memo &= ~LI_TO_CLOSE;
  if (html && tag == MyHTML_TAG_DD) memo = (memo & ~DT_TO_CLOSE) | DD_TO_CLOSE;
  else if (html && tag == MyHTML_TAG_DT) memo = (memo & ~DD_TO_CLOSE) | DT_TO_CLOSE;
  else if (ends_item_walk) memo &= ~(DD_TO_CLOSE | DT_TO_CLOSE);

  if (special) {
    const Memo html_tag = html && tag <= 0xFF ? tag : 0;
    memo = (memo & ~SPECIAL_MASK & ~(~Memo{0} << RUN_SHIFT)) | (html_tag << SPECIAL_SHIFT);
  } else if (html) {
    memo |= run_bit(tag);
  }
  return memo | MARK;
}

// The memo of the current node, summing up the nodes pushed since the last question.
Memo top_memo(myhtml_tree_t* tree) {
  myhtml_tree_node_t** const list = tree->open_elements->list;
  const std::size_t length = tree->open_elements->length;
  std::size_t i = length;
  while (i > 0 && !is_memo(list[i - 1]->data)) --i;
  Memo memo = i > 0 ? reinterpret_cast<std::uintptr_t>(list[i - 1]->data) : MARK;
  for (; i < length; ++i) {
    memo = summarise(tree, list[i], memo);
    list[i]->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(memo));
  }
  return memo;
}

bool in_scope(myhtml_tree_t* tree, myhtml_tag_id_t tag) { return top_memo(tree) & scope_bit(tag); }

void close_p_in_button_scope(myhtml_tree_t* tree, myhtml_token_node_t* token) {
  if (top_memo(tree) & P_IN_BUTTON_SCOPE) myhtml_tree_tags_close_p(tree, token);
}

bool is_heading(myhtml_tag_id_t tag) { return tag >= MyHTML_TAG_H1 && tag <= MyHTML_TAG_H6; }

bool is_formatting(myhtml_tree_t* tree, myhtml_tag_id_t tag) {
  return categories(tree, tag, MyHTML_NAMESPACE_HTML) & MyHTML_TAG_CATEGORIES_FORMATTING;
}

void clear_frameset_ok(myhtml_tree_t* tree) {
  tree->flags = static_cast<myhtml_tree_flags>(tree->flags & ~MyHTML_TREE_FLAGS_FRAMESET_OK);
}

// Closes the list item (li, dd or dt) that `memo` says the walk of the start tag reaches.
void close_item(myhtml_tree_t* tree, Memo memo) {
  const myhtml_tag_id_t item = memo & LI_TO_CLOSE   ? MyHTML_TAG_LI
                               : memo & DD_TO_CLOSE ? MyHTML_TAG_DD
                               : memo & DT_TO_CLOSE ? MyHTML_TAG_DT
                                                    : MyHTML_TAG__UNDEF;
  if (item == MyHTML_TAG__UNDEF) return;
  myhtml_tree_generate_implied_end_tags(tree, item, MyHTML_NAMESPACE_HTML);
  myhtml_tree_open_elements_pop_until(tree, item, MyHTML_NAMESPACE_HTML, false);
}

// </form> outside a template takes the form out of the middle of the stack: the memos above it
// summed up a stack that held it. (modest would first look for a template from the bottom up.)
bool end_form(myhtml_tree_t* tree, myhtml_token_node_t* token) {
  const Memo memo = top_memo(tree);
  if (memo & TEMPLATE_OPEN) {
    if (!(memo & scope_bit(MyHTML_TAG_FORM))) return false;
    return myhtml_insertion_mode_in_body(tree, token);
  }
  myhtml_tree_node_t* const form = tree->node_form;
  tree->node_form = nullptr;
  if (!form || !(memo & scope_bit(MyHTML_TAG_FORM))) return false;
  // Some form is in scope; is it this one? The walk ends at the form or where the scope ends.
  myhtml_tree_node_t** const list = tree->open_elements->list;
  std::size_t at = tree->open_elements->length;
  while (at > 0 && list[at - 1] != form &&
         !(categories(tree, list[at - 1]->tag_id, list[at - 1]->ns) & MyHTML_TAG_CATEGORIES_SCOPE))
    --at;
  if (at == 0 || list[at - 1] != form) return false;
  myhtml_tree_generate_implied_end_tags(tree, 0, MyHTML_NAMESPACE_UNDEF);
  myhtml_tree_open_elements_remove(tree, form);
  for (std::size_t i = at - 1; i < tree->open_elements->length; ++i) list[i]->data = nullptr;
  return false;
}

// modest's end-tag rules, answering "is it there?" from the memo; when the element is there,
// modest's own rule runs, and its walk ends where the popping ends.
bool end_tag(myhtml_tree_t* tree, myhtml_token_node_t* token) {
  const myhtml_tag_id_t tag = token->tag_id;
  switch (tag) {
    case MyHTML_TAG_P:
      if (!(top_memo(tree) & P_IN_BUTTON_SCOPE))
        myhtml_tree_node_insert(tree, MyHTML_TAG_P, MyHTML_NAMESPACE_HTML);
      myhtml_tree_tags_close_p(tree, token);
      return false;

    case MyHTML_TAG_LI:
      if (!(top_memo(tree) & LI_IN_LIST_ITEM_SCOPE)) return false;
      break;

    case MyHTML_TAG_BODY: case MyHTML_TAG_HTML:
      if (!in_scope(tree, MyHTML_TAG_BODY)) return false;
      tree->insert_mode = MyHTML_INSERTION_MODE_AFTER_BODY;
      return tag == MyHTML_TAG_HTML;

    case MyHTML_TAG_FORM:
      return end_form(tree, token);

    // dialog is not special to modest, so its place on the stack may change under the adoption
    // agency.
    case MyHTML_TAG_TEMPLATE: case MyHTML_TAG_BR: case MyHTML_TAG_DIALOG:
      break;

    default:
      if (scope_bit(tag)) {
        if (!in_scope(tree, tag)) return false;
      } else if (!is_formatting(tree, tag)) {
        // Any other end tag: the walk down ends at the first element of that name or the first
        // special element.
        const Memo memo = top_memo(tree);
        const bool special = tag < MyHTML_TAG_LAST_ENTRY &&
                             (categories(tree, tag, MyHTML_NAMESPACE_HTML) & MyHTML_TAG_CATEGORIES_SPECIAL);
        const bool maybe_open =
            special ? ((memo & SPECIAL_MASK) >> SPECIAL_SHIFT) == tag : (memo & run_bit(tag)) != 0;
        if (!maybe_open) return false;
      }
      break;
  }
  return myhtml_insertion_mode_in_body(tree, token);
}

// modest's own rules for these tokens, word for word but for the questions answered from the
// memo; every other token goes to modest. Returns whether the token is to be processed again.
bool in_body(myhtml_tree_t* tree, myhtml_token_node_t* token) {
  if (token->type & MyHTML_TOKEN_TYPE_CLOSE) return end_tag(tree, token);
  switch (token->tag_id) {
    case MyHTML_TAG_ADDRESS: case MyHTML_TAG_ARTICLE: case MyHTML_TAG_ASIDE:
    case MyHTML_TAG_BLOCKQUOTE: case MyHTML_TAG_CENTER: case MyHTML_TAG_DETAILS:
    case MyHTML_TAG_DIALOG: case MyHTML_TAG_DIR: case MyHTML_TAG_DIV: case MyHTML_TAG_DL:
    case MyHTML_TAG_FIELDSET: case MyHTML_TAG_FIGCAPTION: case MyHTML_TAG_FIGURE:
    case MyHTML_TAG_FOOTER: case MyHTML_TAG_HEADER: case MyHTML_TAG_HGROUP: case MyHTML_TAG_MAIN:
    case MyHTML_TAG_NAV: case MyHTML_TAG_OL: case MyHTML_TAG_P: case MyHTML_TAG_SECTION:
    case MyHTML_TAG_SUMMARY: case MyHTML_TAG_UL:
      close_p_in_button_scope(tree, token);
      myhtml_tree_node_insert_html_element(tree, token);
      return false;

    case MyHTML_TAG_H1: case MyHTML_TAG_H2: case MyHTML_TAG_H3: case MyHTML_TAG_H4:
    case MyHTML_TAG_H5: case MyHTML_TAG_H6: {
      close_p_in_button_scope(tree, token);
      myhtml_tree_node_t* current = myhtml_tree_current_node(tree);
      if (is_heading(current->tag_id) && current->ns == MyHTML_NAMESPACE_HTML)
        myhtml_tree_open_elements_pop(tree);
      myhtml_tree_node_insert_html_element(tree, token);
      return false;
    }

    case MyHTML_TAG_LI:
      clear_frameset_ok(tree);
      close_item(tree, top_memo(tree) & LI_TO_CLOSE);
      close_p_in_button_scope(tree, token);
      myhtml_tree_node_insert_html_element(tree, token);
      return false;

    case MyHTML_TAG_DD: case MyHTML_TAG_DT:
      clear_frameset_ok(tree);
      close_item(tree, top_memo(tree) & (DD_TO_CLOSE | DT_TO_CLOSE));
      close_p_in_button_scope(tree, token);
      myhtml_tree_node_insert_html_element(tree, token);
      return false;

    case MyHTML_TAG_BUTTON:
      if (in_scope(tree, MyHTML_TAG_BUTTON)) {
        myhtml_tree_generate_implied_end_tags(tree, 0, MyHTML_NAMESPACE_UNDEF);
        myhtml_tree_open_elements_pop_until(tree, MyHTML_TAG_BUTTON, MyHTML_NAMESPACE_HTML, false);
      }
      myhtml_tree_active_formatting_reconstruction(tree);
      myhtml_tree_node_insert_html_element(tree, token);
      clear_frameset_ok(tree);
      return false;

    case MyHTML_TAG_PRE: case MyHTML_TAG_LISTING:
      close_p_in_button_scope(tree, token);
      myhtml_tree_node_insert_html_element(tree, token);
      // A line feed right after the start tag is dropped.
      tree->flags = static_cast<myhtml_tree_flags>(tree->flags | MyHTML_TREE_FLAGS_PARSE_FLAG |
                                                   MyHTML_TREE_FLAGS_PARSE_FLAG_EMIT_NEWLINE);
      clear_frameset_ok(tree);
      return false;

    case MyHTML_TAG_TABLE:
      if (!(tree->compat_mode & MyHTML_TREE_COMPAT_MODE_QUIRKS)) close_p_in_button_scope(tree, token);
      myhtml_tree_node_insert_html_element(tree, token);
      clear_frameset_ok(tree);
      tree->insert_mode = MyHTML_INSERTION_MODE_IN_TABLE;
      return false;

    case MyHTML_TAG_HR:
      close_p_in_button_scope(tree, token);
      myhtml_tree_node_insert_html_element(tree, token);
      myhtml_tree_open_elements_pop(tree);
      clear_frameset_ok(tree);
      return false;

    case MyHTML_TAG_FORM: {
      const bool in_template = top_memo(tree) & TEMPLATE_OPEN;
      if (tree->node_form && !in_template) return false;
      close_p_in_button_scope(tree, token);
      myhtml_tree_node_t* form = myhtml_tree_node_insert_html_element(tree, token);
      if (!in_template) tree->node_form = form;
      return false;
    }

    default:
      return myhtml_insertion_mode_in_body(tree, token);
  }
}

// In a table, tokens without a table rule of their own are processed by the in-body rules with
// foster parenting; modest calls its own in-body rules there, so these take that road here.
bool in_table(myhtml_tree_t* tree, myhtml_token_node_t* token) {
  const myhtml_tag_id_t tag = token->tag_id;
  bool to_body = false;
  if (token->type & MyHTML_TOKEN_TYPE_CLOSE) {
    switch (tag) {
      case MyHTML_TAG_BODY: case MyHTML_TAG_CAPTION: case MyHTML_TAG_COL:
      case MyHTML_TAG_COLGROUP: case MyHTML_TAG_HTML: case MyHTML_TAG_TABLE:
      case MyHTML_TAG_TBODY: case MyHTML_TAG_TD: case MyHTML_TAG_TEMPLATE: case MyHTML_TAG_TFOOT:
      case MyHTML_TAG_TH: case MyHTML_TAG_THEAD: case MyHTML_TAG_TR: case MyHTML_TAG__END_OF_FILE:
        break;
      default:
        to_body = true;
    }
  } else {
    to_body = (scope_bit(tag) && tag != MyHTML_TAG_FORM) || tag == MyHTML_TAG_P ||
              tag == MyHTML_TAG_LI || tag == MyHTML_TAG_HR;
  }
  if (!to_body) return myhtml_insertion_mode_in_table(tree, token);
  tree->foster_parenting = true;
  in_body(tree, token);
  tree->foster_parenting = false;
  return false;
}

}  // namespace

void use_quick_scope_answers(myhtml_t* parser) {
  parser->insertion_func[MyHTML_INSERTION_MODE_IN_BODY] = in_body;
  parser->insertion_func[MyHTML_INSERTION_MODE_IN_TABLE] = in_table;
}

void clear_scope_memo(myhtml_tree_node_t* node) {
  if (is_memo(node->data)) node->data = nullptr;
}

}  // namespace lf
