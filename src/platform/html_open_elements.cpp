// The stack of open elements of a quick tree: facts per position, kept up to date as modest pushes,
// pops and removes, and modest's questions about the stack answered from them.
#include "platform/html_builder_state.h"

#include <myhtml/tag.h>
#include <myhtml/token.h>

#include <algorithm>
#include <cstring>

namespace lf::html_builder {

namespace {

constexpr std::size_t NAMESPACES = MyHTML_NAMESPACE_LAST_ENTRY;

std::size_t key_of(myhtml_tag_id_t tag, myhtml_namespace_t ns) { return tag * NAMESPACES + ns; }

// A node's position on the stack, kept in its user-data field as a tagged number (bit 0 set),
// written when the position is summarised.
void stamp(myhtml_tree_node_t* node, std::size_t position) {
  node->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(((position + 1) << 1) | 1));
}

std::optional<std::size_t> stamped_position(const myhtml_tree_node_t* node) {
  const auto value = reinterpret_cast<std::uintptr_t>(node->data);
  if (!(value & 1) || value >> 1 == 0) return std::nullopt;
  return (value >> 1) - 1;
}

bool is_html(const myhtml_tree_node_t* node, myhtml_tag_id_t tag) {
  return node->tag_id == tag && node->ns == MyHTML_NAMESPACE_HTML;
}

bool decides_mode(const myhtml_tree_node_t* node) {
  if (node->ns != MyHTML_NAMESPACE_HTML) return false;
  switch (node->tag_id) {
    case MyHTML_TAG_SELECT: case MyHTML_TAG_TD: case MyHTML_TAG_TH: case MyHTML_TAG_TR:
    case MyHTML_TAG_TBODY: case MyHTML_TAG_THEAD: case MyHTML_TAG_TFOOT: case MyHTML_TAG_CAPTION:
    case MyHTML_TAG_COLGROUP: case MyHTML_TAG_TABLE: case MyHTML_TAG_TEMPLATE: case MyHTML_TAG_HEAD:
    case MyHTML_TAG_BODY: case MyHTML_TAG_FRAMESET: case MyHTML_TAG_HTML:
      return true;
    default:
      return false;
  }
}

// The facts of a position from those below it and the node there; the node is stamped.
void compute_facts(BuilderState& state, std::size_t position) {
  charge(state, 1);
  myhtml_tree_t* const tree = state.tree;
  myhtml_tree_node_t* const node = tree->open_elements->list[position];
  const StackFacts below = position > 0 ? state.facts[position - 1] : StackFacts{};
  const unsigned cats = myhtml_tag_get_by_id(tree->tags, node->tag_id)->cats[node->ns];
  const auto here = static_cast<std::uint32_t>(position + 1);
  auto mark = [&](bool holds, std::uint32_t before) { return holds ? here : before; };

  StackFacts& facts = state.facts[position];
  facts.scope = mark(cats & MyHTML_TAG_CATEGORIES_SCOPE, below.scope);
  facts.list_item_scope = mark(cats & MyHTML_TAG_CATEGORIES_SCOPE_LIST_ITEM, below.list_item_scope);
  facts.button_scope = mark(cats & MyHTML_TAG_CATEGORIES_SCOPE_BUTTON, below.button_scope);
  facts.table_scope = mark(cats & MyHTML_TAG_CATEGORIES_SCOPE_TABLE, below.table_scope);
  facts.select_scope = mark(!(cats & MyHTML_TAG_CATEGORIES_SCOPE_SELECT), below.select_scope);
  const bool special = cats & MyHTML_TAG_CATEGORIES_SPECIAL;
  facts.special = mark(special, below.special);
  facts.html = mark(node->ns == MyHTML_NAMESPACE_HTML, below.html);
  facts.item_walk_end =
      mark(special && !is_html(node, MyHTML_TAG_ADDRESS) && !is_html(node, MyHTML_TAG_DIV) &&
               !is_html(node, MyHTML_TAG_P),
           below.item_walk_end);
  facts.mode_decider = mark(position > 0 && decides_mode(node), below.mode_decider);
  facts.template_or_table = mark(node->tag_id == MyHTML_TAG_TEMPLATE || node->tag_id == MyHTML_TAG_TABLE,
                                 below.template_or_table);
  facts.html_template = mark(is_html(node, MyHTML_TAG_TEMPLATE), below.html_template);
  facts.html_table = mark(is_html(node, MyHTML_TAG_TABLE), below.html_table);
  stamp(node, position);
}

std::vector<std::uint32_t>& positions_of(BuilderState& state, const myhtml_tree_node_t* node) {
  const std::size_t key = key_of(node->tag_id, node->ns);
  if (key >= state.positions.size()) state.positions.resize(key + 1);
  return state.positions[key];
}

void summarise(BuilderState& state, std::size_t position) {
  compute_facts(state, position);
  // Positions from here up are all being summarised again: those listed are stale or listed anew,
  // and keeping them would grow the list with every edit in the middle of the stack.
  std::vector<std::uint32_t>& listed = positions_of(state, state.tree->open_elements->list[position]);
  while (!listed.empty() && listed.back() >= position) listed.pop_back();
  listed.push_back(static_cast<std::uint32_t>(position));
}

// Lists the positions from `low` to `high`, whose nodes changed while those above stayed, under
// their tags: each tag's entries in that range are written over (stale ones may stay, as
// duplicates of a listed position), so the entries above are not moved.
void relist(BuilderState& state, std::size_t low, std::size_t high) {
  myhtml_tree_node_t** const stack = state.tree->open_elements->list;
  std::vector<std::pair<std::size_t, std::uint32_t>> now;  // key, position
  for (std::size_t position = low; position <= high; ++position)
    now.emplace_back(key_of(stack[position]->tag_id, stack[position]->ns), static_cast<std::uint32_t>(position));
  std::sort(now.begin(), now.end());
  for (std::size_t group = 0; group < now.size();) {
    std::size_t end = group;
    while (end < now.size() && now[end].first == now[group].first) ++end;
    std::vector<std::uint32_t>& listed = positions_of(state, stack[now[group].second]);
    auto first = std::lower_bound(listed.begin(), listed.end(), static_cast<std::uint32_t>(low));
    const auto last = std::upper_bound(first, listed.end(), static_cast<std::uint32_t>(high));
    std::size_t index = group;
    for (; first != last; ++first) *first = now[std::min(index++, end - 1)].second;
    for (; index < end; ++index) first = listed.insert(first, now[index].second) + 1;
    group = end;
  }
}

std::optional<std::size_t> topmost_summarised(BuilderState& state, myhtml_tag_id_t tag, myhtml_namespace_t ns) {
  const std::size_t key = key_of(tag, ns);
  if (key >= state.positions.size()) return std::nullopt;
  std::vector<std::uint32_t>& seen = state.positions[key];
  myhtml_tree_list_t* const stack = state.tree->open_elements;
  while (!seen.empty()) {
    const std::size_t position = seen.back();
    if (position < stack->length && stack->list[position]->tag_id == tag && stack->list[position]->ns == ns)
      return position;
    seen.pop_back();
  }
  return std::nullopt;
}

std::uint32_t walk_end(const StackFacts& facts, unsigned category) {
  switch (category) {
    case MyHTML_TAG_CATEGORIES_SCOPE: return facts.scope;
    case MyHTML_TAG_CATEGORIES_SCOPE_LIST_ITEM: return facts.list_item_scope;
    case MyHTML_TAG_CATEGORIES_SCOPE_BUTTON: return facts.button_scope;
    case MyHTML_TAG_CATEGORIES_SCOPE_TABLE: return facts.table_scope;
    default: return facts.select_scope;
  }
}

bool known_category(unsigned category) {
  return category == MyHTML_TAG_CATEGORIES_SCOPE || category == MyHTML_TAG_CATEGORIES_SCOPE_LIST_ITEM ||
         category == MyHTML_TAG_CATEGORIES_SCOPE_BUTTON || category == MyHTML_TAG_CATEGORIES_SCOPE_TABLE ||
         category == MyHTML_TAG_CATEGORIES_SCOPE_SELECT;
}

}  // namespace

void bring_up_to_date(BuilderState& state) {
  const std::size_t length = state.tree->open_elements->length;
  if (state.facts.size() < length) state.facts.resize(std::max(length, 2 * state.facts.size()));
  for (std::size_t position = std::min(state.summarised, length); position < length; ++position)
    summarise(state, position);
  state.summarised = length;
}

const StackFacts& top_facts(BuilderState& state) {
  static const StackFacts none;
  bring_up_to_date(state);
  const std::size_t length = state.tree->open_elements->length;
  return length > 0 ? state.facts[length - 1] : none;
}

const StackFacts& facts_at(BuilderState& state, std::size_t position) {
  bring_up_to_date(state);
  return state.facts[position];
}

std::optional<std::size_t> topmost(BuilderState& state, myhtml_tag_id_t tag, myhtml_namespace_t ns) {
  bring_up_to_date(state);
  if (ns != MyHTML_NAMESPACE_UNDEF) return topmost_summarised(state, tag, ns);
  std::optional<std::size_t> highest;
  for (std::size_t each = 0; each < NAMESPACES; ++each) {
    const auto at = topmost_summarised(state, tag, static_cast<myhtml_namespace_t>(each));
    if (at && (!highest || *at > *highest)) highest = at;
  }
  return highest;
}

std::optional<std::size_t> stack_position(BuilderState& state, const myhtml_tree_node_t* node) {
  bring_up_to_date(state);
  const auto position = stamped_position(node);
  myhtml_tree_list_t* const stack = state.tree->open_elements;
  if (!position || *position >= stack->length || stack->list[*position] != node) return std::nullopt;
  return position;
}

void remove_from_stack(BuilderState& state, std::size_t position) {
  myhtml_tree_list_t* const stack = state.tree->open_elements;
  charge(state, stack->length - position);
  std::memmove(stack->list + position, stack->list + position + 1,
               (stack->length - position - 1) * sizeof(myhtml_tree_node_t*));
  stack->length = stack->length - 1;
  state.summarised = std::min(state.summarised, position);
}

void insert_into_stack(BuilderState& state, std::size_t position, myhtml_tree_node_t* node) {
  charge(state, state.tree->open_elements->length - position + 1);
  myhtml_tree_list_insert_by_index(state.tree->open_elements, node, position);
  state.summarised = std::min(state.summarised, position);
}

void replace_on_stack(BuilderState& state, std::size_t position, myhtml_tree_node_t* node) {
  myhtml_tree_node_t*& slot = state.tree->open_elements->list[position];
  // A copy of the same tag and namespace leaves the facts as they were: it only takes the stamp.
  const bool alike = slot->tag_id == node->tag_id && slot->ns == node->ns;
  slot = node;
  if (alike && position < state.summarised)
    stamp(node, position);
  else
    state.summarised = std::min(state.summarised, position);
}

void rotate_on_stack(BuilderState& state, std::size_t from, std::size_t to, myhtml_tree_node_t* node) {
  myhtml_tree_list_t* const stack = state.tree->open_elements;
  std::memmove(stack->list + from, stack->list + from + 1, (to - from) * sizeof(myhtml_tree_node_t*));
  stack->list[to] = node;
  if (to >= state.summarised) {
    state.summarised = std::min(state.summarised, from);
    return;
  }
  relist(state, from, to);
  for (std::size_t position = from; position <= to; ++position) compute_facts(state, position);
  // Above, each position's facts follow from those below it: once one comes out as it was, so do
  // all above it.
  for (std::size_t position = to + 1; position < state.summarised; ++position) {
    const StackFacts before = state.facts[position];
    compute_facts(state, position);
    if (state.facts[position] == before) break;
  }
}

}  // namespace lf::html_builder

using namespace lf::html_builder;

// modest calls the functions below through its own symbol table, so these definitions stand in
// for its own in the whole program. For a tree without our state they hand on to modest's.

extern "C" void myhtml_tree_open_elements_append(myhtml_tree_t* tree, myhtml_tree_node_t* node) {
  static const auto modest = modest_own(&myhtml_tree_open_elements_append, "myhtml_tree_open_elements_append");
  modest(tree, node);
  if (BuilderState* state = builder_state(tree))
    state->summarised = std::min(state->summarised, tree->open_elements->length - 1);
}

extern "C" void myhtml_tree_open_elements_remove(myhtml_tree_t* tree, myhtml_tree_node_t* node) {
  static const auto modest = modest_own(&myhtml_tree_open_elements_remove, "myhtml_tree_open_elements_remove");
  BuilderState* state = builder_state(tree);
  if (!state) return modest(tree, node);
  if (const auto position = stack_position(*state, node)) remove_from_stack(*state, *position);
}

// The topmost element of that name, if no element ending the scope is above it.
extern "C" myhtml_tree_node_t* myhtml_tree_element_in_scope(myhtml_tree_t* tree, myhtml_tag_id_t tag_idx,
                                                            myhtml_namespace_t mynamespace,
                                                            enum myhtml_tag_categories category) {
  static const auto modest = modest_own(&myhtml_tree_element_in_scope, "myhtml_tree_element_in_scope");
  BuilderState* state = builder_state(tree);
  if (!state || !known_category(category)) return modest(tree, tag_idx, mynamespace, category);
  const auto position = topmost(*state, tag_idx, mynamespace);
  if (!position || !reaches(*position, walk_end(top_facts(*state), category))) return nullptr;
  return tree->open_elements->list[*position];
}

// "Any other end tag": the walk down ends at an element of that name or at a special element.
// When it would find nothing, there is nothing to do.
extern "C" bool myhtml_insertion_mode_in_body_other_end_tag(myhtml_tree_t* tree, myhtml_token_node_t* token) {
  static const auto modest = modest_own(&myhtml_insertion_mode_in_body_other_end_tag,
                                        "myhtml_insertion_mode_in_body_other_end_tag");
  if (BuilderState* state = builder_state(tree)) {
    const auto position = topmost(*state, token->tag_id, MyHTML_NAMESPACE_HTML);
    if (!position || !reaches(*position, top_facts(*state).special)) return false;
  }
  return modest(tree, token);
}
