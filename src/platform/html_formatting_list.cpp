// The two rules that look up formatting elements on the stack of open elements, the adoption
// agency and the rebuilding of formatting elements: modest's own, step for step, but finding a
// node on the stack by its position instead of searching the stack from the bottom.
#include "platform/html_builder_state.h"

#include <myhtml/tag.h>
#include <myhtml/token.h>

#include <algorithm>

namespace lf::html_builder {

namespace {

// What the Noah's Ark clause compares: modest's attribute comparison takes the attributes in
// order, names exactly, values ignoring ASCII case, each up to its first NUL and of equal length.
std::uint64_t likeness_of(const myhtml_tree_node_t* node) {
  if (!node->token) return 0;
  std::uint64_t hash = 14695981039346656037ull;
  auto mix = [&](std::uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
  auto mix_text = [&](const mycore_string_t& text, bool fold_case) {
    mix(text.length);
    for (std::size_t i = 0; text.data && i < text.length && text.data[i]; ++i) {
      char c = text.data[i];
      if (fold_case && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      mix(static_cast<unsigned char>(c));
    }
  };
  mix(node->tag_id);
  mix(node->ns);
  for (const myhtml_token_attr_t* attr = node->token->attr_first; attr; attr = attr->next) {
    mix_text(attr->key, false);
    mix_text(attr->value, true);
  }
  return hash | 1;
}

void push_entry(BuilderState& state, myhtml_tree_node_t* node) {
  FormattingEntry entry;
  const auto position = static_cast<std::uint32_t>(state.formatting.size());
  entry.node = node;
  entry.marker = myhtml_tree_active_formatting_is_marker(state.tree, node);
  if (entry.marker) {
    state.markers.push_back(position);
  } else {
    std::uint32_t& last_of_tag = state.last_of_tag[node->tag_id];
    entry.previous_of_tag = last_of_tag;
    last_of_tag = position + 1;
    if ((entry.likeness = likeness_of(node))) {
      std::uint32_t& last = state.last_alike[entry.likeness];
      entry.previous_alike = last;
      last = position + 1;
    }
  }
  state.formatting.push_back(entry);
}

// Restores the chain head `key` to what it was before the entry that held it joined.
template <class Key>
void step_back(std::unordered_map<Key, std::uint32_t>& heads, Key key, std::uint32_t previous) {
  if (previous)
    heads[key] = previous;
  else
    heads.erase(key);
}

void pop_entry(BuilderState& state) {
  const FormattingEntry entry = state.formatting.back();
  state.formatting.pop_back();
  if (entry.marker) {
    state.markers.pop_back();
    return;
  }
  step_back(state.last_of_tag, entry.node->tag_id, entry.previous_of_tag);
  if (entry.likeness) step_back(state.last_alike, entry.likeness, entry.previous_alike);
}



void keep_formatting_entries(BuilderState& state, std::size_t count) {
  while (state.formatting.size() > count) pop_entry(state);
}

// Entries from `position` on again, from the list as it is now.
void refill_formatting_from(BuilderState& state, std::size_t position) {
  keep_formatting_entries(state, position);
  myhtml_tree_list_t* const list = state.tree->active_formatting;
  for (std::size_t i = position; i < list->length; ++i) push_entry(state, list->list[i]);
}

// The mirror follows every change made through modest's list functions and ours; should the
// list have changed some other way, it is read again.
void bring_formatting_up_to_date(BuilderState& state) {
  myhtml_tree_list_t* const list = state.tree->active_formatting;
  const std::size_t length = state.formatting.size();
  if (length != list->length || (length > 0 && state.formatting.back().node != list->list[length - 1]))
    refill_formatting_from(state, 0);
}

// The last entry after the last marker whose element has `tag` (any namespace) and, when
// `html_only`, is an HTML element: what modest's walks from the end of the list find before a
// marker stops them.
std::optional<std::size_t> last_entry_of_tag(BuilderState& state, myhtml_tag_id_t tag, bool html_only) {
  bring_formatting_up_to_date(state);
  const std::uint32_t after = state.markers.empty() ? 0 : state.markers.back() + 1;
  const auto head = state.last_of_tag.find(tag);
  for (std::uint32_t next = head != state.last_of_tag.end() ? head->second : 0; next > after;
       next = state.formatting[next - 1].previous_of_tag)
    if (!html_only || state.tree->active_formatting->list[next - 1]->ns == MyHTML_NAMESPACE_HTML)
      return next - 1;
  return std::nullopt;
}

// The Noah's Ark clause: of three or more entries like `node` after the last marker, the
// earliest leaves the list; then `node` joins it.
void append_formatting_element(BuilderState& state, myhtml_tree_node_t* node) {
  myhtml_tree_t* const tree = state.tree;
  bring_formatting_up_to_date(state);
  if (node->token) {
    const std::uint32_t after = state.markers.empty() ? 0 : state.markers.back() + 1;
    std::size_t alike = 0;
    std::size_t earliest = 0;
    const auto last = state.last_alike.find(likeness_of(node));
    for (std::uint32_t next = last != state.last_alike.end() ? last->second : 0; next > after;
         next = state.formatting[next - 1].previous_alike) {
      myhtml_tree_node_t* entry = tree->active_formatting->list[next - 1];
      if (entry->token && entry->ns == node->ns && entry->tag_id == node->tag_id &&
          myhtml_token_attr_compare(entry->token, node->token)) {
        ++alike;
        earliest = next - 1;
      }
    }
    if (alike > 2) myhtml_tree_active_formatting_remove_by_index(tree, earliest);
  }
  myhtml_tree_active_formatting_append(tree, node);
}

bool on_stack(BuilderState& state, const myhtml_tree_node_t* node) {
  return stack_position(state, node).has_value();
}

std::optional<std::size_t> formatting_position(myhtml_tree_t* tree, myhtml_tree_node_t* node) {
  std::size_t position = 0;
  if (!myhtml_tree_active_formatting_find(tree, node, &position)) return std::nullopt;
  return position;
}

bool is_special(myhtml_tree_t* tree, const myhtml_tree_node_t* node) {
  return myhtml_tag_get_by_id(tree->tags, node->tag_id)->cats[node->ns] & MyHTML_TAG_CATEGORIES_SPECIAL;
}

// The adoption agency for an end tag of `subject`. Returns true when the token is to be handled
// as "any other end tag" instead. modest's ways are kept: the formatting element is looked for by
// tag alone, a marker ends that search with nothing to do, and a node taken off the list by the
// inner loop's fourth or later round stays on the stack.
bool adoption_agency(BuilderState& state, myhtml_tag_id_t subject) {
  myhtml_tree_t* const tree = state.tree;
  myhtml_tree_list_t* const stack = tree->open_elements;
  myhtml_tree_list_t* const formatting = tree->active_formatting;
  if (stack->length == 0) return false;

  myhtml_tree_node_t* const current = stack->list[stack->length - 1];
  if (current->ns == MyHTML_NAMESPACE_HTML && current->tag_id == subject &&
      !formatting_position(tree, current)) {
    myhtml_tree_open_elements_pop(tree);
    return false;
  }

  for (int outer = 0; outer < 8; ++outer) {
    // From the end of the list: a marker first means nothing to do, the start of the list "any
    // other end tag".
    const auto found = last_entry_of_tag(state, subject, false);
    if (!found) return state.markers.empty();
    const std::size_t element_entry = *found;
    myhtml_tree_node_t* const element = formatting->list[element_entry];

    const auto element_position = stack_position(state, element);
    if (!element_position) {
      myhtml_tree_active_formatting_remove(tree, element);
      return false;
    }
    if (!reaches(*element_position, top_facts(state).scope)) return false;

    std::size_t block_position = *element_position;
    while (block_position < stack->length && !is_special(tree, stack->list[block_position])) ++block_position;
    if (block_position == stack->length) {
      while (myhtml_tree_current_node(tree) != element) myhtml_tree_open_elements_pop(tree);
      myhtml_tree_open_elements_pop(tree);
      myhtml_tree_active_formatting_remove(tree, element);
      return false;
    }
    myhtml_tree_node_t* const block = stack->list[block_position];
    myhtml_tree_node_t* const common_ancestor = stack->list[*element_position - 1];
    std::size_t bookmark = element_entry + 1;

    myhtml_tree_node_t* last = block;
    std::size_t node_position = block_position;
    for (int inner = 1;; ++inner) {
      if (node_position == 0) return false;
      --node_position;
      myhtml_tree_node_t* node = stack->list[node_position];
      if (node == element) break;
      const auto entry = formatting_position(tree, node);
      if (inner > 3 && entry) {
        myhtml_tree_active_formatting_remove_by_index(tree, *entry);
        if (*entry < bookmark) --bookmark;
        continue;
      }
      if (!entry) {
        remove_from_stack(state, node_position);
        --block_position;
        continue;
      }
      myhtml_tree_node_t* clone = myhtml_tree_node_clone(node);
      clone->ns = MyHTML_NAMESPACE_HTML;
      formatting->list[*entry] = clone;
      formatting_entry_replaced(state, *entry, clone);
      if (last == block) bookmark = *entry + 1;
      replace_on_stack(state, node_position, clone);
      if (last->parent) myhtml_tree_node_remove(last);
      myhtml_tree_node_add_child(clone, last);
      last = clone;
    }

    if (last->parent) myhtml_tree_node_remove(last);
    enum myhtml_tree_insertion_mode mode = MyHTML_TREE_INSERTION_MODE_DEFAULT;
    myhtml_tree_node_t* place = myhtml_tree_appropriate_place_inserting(tree, common_ancestor, &mode);
    myhtml_tree_node_insert_by_mode(place, last, mode);

    myhtml_tree_node_t* const replacement = myhtml_tree_node_clone(element);
    replacement->ns = MyHTML_NAMESPACE_HTML;
    for (myhtml_tree_node_t* child = block->child; child;) {
      myhtml_tree_node_t* next = child->next;
      myhtml_tree_node_remove(child);
      myhtml_tree_node_add_child(replacement, child);
      child = next;
    }
    myhtml_tree_node_add_child(block, replacement);

    const auto entry = formatting_position(tree, element);
    if (!entry) return false;
    if (*entry < bookmark) --bookmark;
    myhtml_tree_active_formatting_remove_by_index(tree, *entry);
    myhtml_tree_list_insert_by_index(formatting, replacement, bookmark);
    formatting_entry_inserted(state, bookmark);

    // The formatting element leaves the stack and its copy goes just above the furthest block.
    rotate_on_stack(state, *element_position, block_position, replacement);
  }
  return false;
}

// Reopens the formatting elements after the last one still open (or the last marker).
void rebuild_formatting_elements(BuilderState& state) {
  myhtml_tree_t* const tree = state.tree;
  myhtml_tree_list_t* const formatting = tree->active_formatting;
  if (formatting->length == 0) return;
  myhtml_tree_node_t** const entries = formatting->list;
  auto stays = [&](myhtml_tree_node_t* entry) {
    return myhtml_tree_active_formatting_is_marker(tree, entry) || on_stack(state, entry);
  };
  std::size_t first = formatting->length - 1;
  if (stays(entries[first])) return;
  while (first > 0 && !stays(entries[first - 1])) --first;
  // Once the build is cut, no more tokens are built: the copies would only add to its work.
  for (; first < formatting->length && !state.cut; ++first) {
    myhtml_tree_node_t* clone = myhtml_tree_node_clone(entries[first]);
    myhtml_tree_node_insert_by_node(tree, clone);
    entries[first] = clone;
    formatting_entry_replaced(state, first, clone);
  }
}

}  // namespace

void formatting_entry_replaced(BuilderState& state, std::size_t position, myhtml_tree_node_t* node) {
  if (position < state.formatting.size()) state.formatting[position].node = node;
}

void formatting_entry_inserted(BuilderState& state, std::size_t position) {
  refill_formatting_from(state, std::min(position, state.formatting.size()));
}

}  // namespace lf::html_builder

using namespace lf::html_builder;

// modest's functions that change the list, followed by the mirror.

extern "C" void myhtml_tree_active_formatting_append(myhtml_tree_t* tree, myhtml_tree_node_t* node) {
  static const auto modest = modest_own(&myhtml_tree_active_formatting_append,
                                        "myhtml_tree_active_formatting_append");
  BuilderState* state = builder_state(tree);
  if (state) bring_formatting_up_to_date(*state);
  modest(tree, node);
  if (state) push_entry(*state, node);
}

extern "C" void myhtml_tree_active_formatting_pop(myhtml_tree_t* tree) {
  static const auto modest = modest_own(&myhtml_tree_active_formatting_pop, "myhtml_tree_active_formatting_pop");
  BuilderState* state = builder_state(tree);
  if (state) bring_formatting_up_to_date(*state);
  modest(tree);
  if (state) keep_formatting_entries(*state, tree->active_formatting->length);
}

extern "C" void myhtml_tree_active_formatting_remove(myhtml_tree_t* tree, myhtml_tree_node_t* node) {
  static const auto modest = modest_own(&myhtml_tree_active_formatting_remove,
                                        "myhtml_tree_active_formatting_remove");
  BuilderState* state = builder_state(tree);
  if (!state) return modest(tree, node);
  bring_formatting_up_to_date(*state);
  // modest takes out the last entry of that node.
  if (const auto position = formatting_position(tree, node)) {
    modest(tree, node);
    refill_formatting_from(*state, *position);
  }
}

extern "C" void myhtml_tree_active_formatting_remove_by_index(myhtml_tree_t* tree, size_t idx) {
  static const auto modest = modest_own(&myhtml_tree_active_formatting_remove_by_index,
                                        "myhtml_tree_active_formatting_remove_by_index");
  BuilderState* state = builder_state(tree);
  if (state) bring_formatting_up_to_date(*state);
  modest(tree, idx);
  if (state) refill_formatting_from(*state, std::min(idx, state->formatting.size()));
}

extern "C" void myhtml_tree_active_formatting_up_to_last_marker(myhtml_tree_t* tree) {
  static const auto modest = modest_own(&myhtml_tree_active_formatting_up_to_last_marker,
                                        "myhtml_tree_active_formatting_up_to_last_marker");
  BuilderState* state = builder_state(tree);
  if (state) bring_formatting_up_to_date(*state);
  modest(tree);
  if (state) keep_formatting_entries(*state, tree->active_formatting->length);
}

extern "C" void myhtml_tree_active_formatting_clean(myhtml_tree_t* tree) {
  static const auto modest = modest_own(&myhtml_tree_active_formatting_clean,
                                        "myhtml_tree_active_formatting_clean");
  modest(tree);
  if (BuilderState* state = builder_state(tree)) keep_formatting_entries(*state, 0);
}

extern "C" myhtml_tree_node_t* myhtml_tree_active_formatting_between_last_marker(myhtml_tree_t* tree,
                                                                                 myhtml_tag_id_t tag_idx,
                                                                                 size_t* return_idx) {
  static const auto modest = modest_own(&myhtml_tree_active_formatting_between_last_marker,
                                        "myhtml_tree_active_formatting_between_last_marker");
  BuilderState* state = builder_state(tree);
  if (!state) return modest(tree, tag_idx, return_idx);
  const auto position = last_entry_of_tag(*state, tag_idx, true);
  if (!position) return nullptr;
  if (return_idx) *return_idx = *position;
  return tree->active_formatting->list[*position];
}

extern "C" void myhtml_tree_active_formatting_append_with_check(myhtml_tree_t* tree, myhtml_tree_node_t* node) {
  static const auto modest = modest_own(&myhtml_tree_active_formatting_append_with_check,
                                        "myhtml_tree_active_formatting_append_with_check");
  BuilderState* state = builder_state(tree);
  if (!state) return modest(tree, node);
  append_formatting_element(*state, node);
}

extern "C" bool myhtml_tree_adoption_agency_algorithm(myhtml_tree_t* tree, myhtml_token_node_t* token,
                                                      myhtml_tag_id_t subject_tag_idx) {
  static const auto modest = modest_own(&myhtml_tree_adoption_agency_algorithm,
                                        "myhtml_tree_adoption_agency_algorithm");
  BuilderState* state = builder_state(tree);
  if (!state) return modest(tree, token, subject_tag_idx);
  return adoption_agency(*state, subject_tag_idx);
}

extern "C" void myhtml_tree_active_formatting_reconstruction(myhtml_tree_t* tree) {
  static const auto modest = modest_own(&myhtml_tree_active_formatting_reconstruction,
                                        "myhtml_tree_active_formatting_reconstruction");
  BuilderState* state = builder_state(tree);
  if (!state) return modest(tree);
  rebuild_formatting_elements(*state);
}
