#include "platform/html_scope_memo.h"

#include <myhtml/rules.h>
#include <myhtml/tag.h>
#include <myhtml/token.h>
#include <myhtml/tree.h>

#include <cstdint>

namespace lf {

namespace {

// One question: is there an HTML `target` element on the stack above the nearest element of
// `category` (the elements that end that scope)? The memo of a node on the stack holds, for each
// question, what the walk down the stack that starts at this node finds first: the target
// ("yes"), or an element that ends the scope, or the bottom ("no"). It stays right while the node
// is on the stack, because of how the stack changes: the targets asked about (p, button) and the
// elements that end button scope and scope all belong to the special category, and those leave
// the stack only by being popped, after everything above them; nothing is pushed back; and what
// the adoption agency takes out of the middle of the stack or puts into it (formatting elements,
// elements that are not special) is neither of the two kinds. Fresh nodes start with no memo
// (modest zeroes them).
struct Question {
  myhtml_tag_id_t target;
  enum myhtml_tag_categories category;
  unsigned shift;  // of the question's two bits in the memo
};
constexpr Question P_IN_BUTTON_SCOPE{MyHTML_TAG_P, MyHTML_TAG_CATEGORIES_SCOPE_BUTTON, 0};
constexpr Question BUTTON_IN_SCOPE{MyHTML_TAG_BUTTON, MyHTML_TAG_CATEGORIES_SCOPE, 2};

// A memo is a small number in the user-data field, never a pointer: two bits per question.
constexpr std::uintptr_t YES = 1, NO = 2, MEMO_BITS = 0xF;

std::uintptr_t memo_bits(const myhtml_tree_node_t* node) {
  const auto value = reinterpret_cast<std::uintptr_t>(node->data);
  return value <= MEMO_BITS ? value : 0;
}

std::uintptr_t answer_of(const myhtml_tree_node_t* node, const Question& q) {
  return (memo_bits(node) >> q.shift) & 3;
}

void remember(myhtml_tree_node_t* node, const Question& q, std::uintptr_t answer) {
  const std::uintptr_t bits = (memo_bits(node) & ~(std::uintptr_t{3} << q.shift)) | (answer << q.shift);
  node->data = reinterpret_cast<void*>(bits);
}

// The walk modest does (myhtml_tree_element_in_scope), ending at the first node that already
// knows the answer, and leaving the answer on every node it passed.
bool in_scope(myhtml_tree_t* tree, const Question& q) {
  myhtml_tree_node_t** const list = tree->open_elements->list;
  const std::size_t length = tree->open_elements->length;
  std::size_t i = length;
  std::uintptr_t answer = NO;
  while (i > 0) {
    myhtml_tree_node_t* node = list[--i];
    if (const std::uintptr_t known = answer_of(node, q)) {
      answer = known;
      break;
    }
    if (node->tag_id == q.target && node->ns == MyHTML_NAMESPACE_HTML) {
      answer = YES;
      break;
    }
    if (myhtml_tag_get_by_id(tree->tags, node->tag_id)->cats[node->ns] & q.category) break;
  }
  for (std::size_t k = i; k < length; ++k) remember(list[k], q, answer);
  return answer == YES;
}

void close_p_in_button_scope(myhtml_tree_t* tree, myhtml_token_node_t* token) {
  if (in_scope(tree, P_IN_BUTTON_SCOPE)) myhtml_tree_tags_close_p(tree, token);
}

bool is_heading(myhtml_tag_id_t tag) {
  return tag == MyHTML_TAG_H1 || tag == MyHTML_TAG_H2 || tag == MyHTML_TAG_H3 ||
         tag == MyHTML_TAG_H4 || tag == MyHTML_TAG_H5 || tag == MyHTML_TAG_H6;
}

void clear_frameset_ok(myhtml_tree_t* tree) {
  tree->flags = static_cast<myhtml_tree_flags>(tree->flags & ~MyHTML_TREE_FLAGS_FRAMESET_OK);
}

// modest's own rules for these start tags, word for word but for the two questions; every other
// token goes to modest. Returns whether the token is to be processed again (never, here).
bool in_body(myhtml_tree_t* tree, myhtml_token_node_t* token) {
  if (token->type & MyHTML_TOKEN_TYPE_CLOSE) return myhtml_insertion_mode_in_body(tree, token);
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

    case MyHTML_TAG_LI: {
      clear_frameset_ok(tree);
      std::size_t i = tree->open_elements->length;
      while (i > 0) {
        myhtml_tree_node_t* node = tree->open_elements->list[--i];
        if (myhtml_is_html_node(node, MyHTML_TAG_LI)) {
          myhtml_tree_generate_implied_end_tags(tree, MyHTML_TAG_LI, MyHTML_NAMESPACE_HTML);
          myhtml_tree_open_elements_pop_until(tree, MyHTML_TAG_LI, MyHTML_NAMESPACE_HTML, false);
          break;
        }
        if ((myhtml_tag_get_by_id(tree->tags, node->tag_id)->cats[node->ns] &
             MyHTML_TAG_CATEGORIES_SPECIAL) &&
            !((node->tag_id == MyHTML_TAG_ADDRESS || node->tag_id == MyHTML_TAG_DIV ||
               node->tag_id == MyHTML_TAG_P) &&
              node->ns == MyHTML_NAMESPACE_HTML))
          break;
      }
      close_p_in_button_scope(tree, token);
      myhtml_tree_node_insert_html_element(tree, token);
      return false;
    }

    case MyHTML_TAG_BUTTON:
      if (in_scope(tree, BUTTON_IN_SCOPE)) {
        myhtml_tree_generate_implied_end_tags(tree, 0, MyHTML_NAMESPACE_UNDEF);
        myhtml_tree_open_elements_pop_until(tree, MyHTML_TAG_BUTTON, MyHTML_NAMESPACE_HTML, false);
      }
      myhtml_tree_active_formatting_reconstruction(tree);
      myhtml_tree_node_insert_html_element(tree, token);
      clear_frameset_ok(tree);
      return false;

    default:
      return myhtml_insertion_mode_in_body(tree, token);
  }
}

}  // namespace

void use_quick_scope_answers(myhtml_t* parser) {
  parser->insertion_func[MyHTML_INSERTION_MODE_IN_BODY] = in_body;
}

void clear_scope_memo(myhtml_tree_node_t* node) {
  if (memo_bits(node) != 0) node->data = nullptr;
}

}  // namespace lf
