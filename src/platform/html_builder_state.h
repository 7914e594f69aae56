// What the quick tree builder keeps beside one tree while it is parsed (see html_tree_builder.h),
// shared by the files that take over modest's walks.
#pragma once

#include <myhtml/myhtml.h>
#include <myhtml/tree.h>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace lf::html_builder {

// Facts about the stack of open elements from its bottom up to one position, for the walks the
// tree builder makes down from the top: each is the highest position at or below this one that
// holds such an element, plus one (0: none), which is where such a walk ends.
struct StackFacts {
  std::uint32_t scope = 0;            // an element that ends "in scope"
  std::uint32_t list_item_scope = 0;
  std::uint32_t button_scope = 0;
  std::uint32_t table_scope = 0;
  std::uint32_t select_scope = 0;     // select scope ends at any element outside it
  std::uint32_t special = 0;
  std::uint32_t html = 0;             // an element in the HTML namespace
  std::uint32_t item_walk_end = 0;    // special, other than address, div and p (li, dd, dt)
  std::uint32_t mode_decider = 0;     // above the bottom: an element that "reset the insertion mode" stops at
  std::uint32_t template_or_table = 0;  // of any namespace, for a select's mode
  std::uint32_t html_template = 0;
  std::uint32_t html_table = 0;
  friend bool operator==(const StackFacts&, const StackFacts&) = default;
};

// An entry of the list of active formatting elements, as the Noah's Ark clause compares them.
struct FormattingEntry {
  myhtml_tree_node_t* node = nullptr;
  std::uint64_t likeness = 0;        // tag, namespace and attributes; 0 for markers and tokenless
  std::uint32_t previous_alike = 0;  // position + 1 of the entry before it with the same likeness
  std::uint32_t previous_of_tag = 0; // position + 1 of the entry before it with the same tag
  bool marker = false;
};

struct BuilderState {
  myhtml_tree_t* tree = nullptr;
  std::vector<StackFacts> facts;  // per position of the stack
  // Positions below this hold facts about the elements there now. Pushes and changes in the
  // middle lower it; pops need not (what is below stays).
  std::size_t summarised = 0;
  // Per tag and namespace, positions where such an element was summarised, rising; entries that
  // no longer hold one are dropped as they are met from the top or summarised again.
  std::vector<std::vector<std::uint32_t>> positions;

  // The list of active formatting elements, entry for entry, kept in step by modest's list
  // functions (html_formatting_list.cpp).
  std::vector<FormattingEntry> formatting;
  std::unordered_map<std::uint64_t, std::uint32_t> last_alike;      // position + 1
  std::unordered_map<myhtml_tag_id_t, std::uint32_t> last_of_tag;    // position + 1, markers aside
  std::vector<std::uint32_t> markers;                           // positions, rising

  // The work of the build so far: nodes created, stack positions summarised and stack slots
  // moved. Past the budget the build is cut: the tokens that follow are not built.
  std::size_t steps = 0;
  std::size_t step_budget = static_cast<std::size_t>(-1);
  bool cut = false;
};

inline void charge(BuilderState& state, std::size_t steps) {
  state.steps += steps;
  if (state.steps > state.step_budget) state.cut = true;
}

// The state of `tree`, or null when it is parsed by modest alone.
BuilderState* builder_state(myhtml_tree_t* tree);

// Where modest's own definition of a function we take over is.
template <class Function>
Function* modest_own(Function*, const char* name);

// The stack of open elements (html_open_elements.cpp).
void bring_up_to_date(BuilderState& state);
const StackFacts& top_facts(BuilderState& state);
const StackFacts& facts_at(BuilderState& state, std::size_t position);
// The highest position of an element with `tag` in namespace `ns` (any namespace: UNDEF).
std::optional<std::size_t> topmost(BuilderState& state, myhtml_tag_id_t tag, myhtml_namespace_t ns);
std::optional<std::size_t> stack_position(BuilderState& state, const myhtml_tree_node_t* node);
// Whether a walk down from the top that ends at `end` (a fact) reaches `position`.
inline bool reaches(std::size_t position, std::uint32_t end) { return end == 0 || position + 1 >= end; }
void remove_from_stack(BuilderState& state, std::size_t position);
void insert_into_stack(BuilderState& state, std::size_t position, myhtml_tree_node_t* node);
void replace_on_stack(BuilderState& state, std::size_t position, myhtml_tree_node_t* node);
// Takes the node at `from` off the stack and puts `node` at `to`, above the nodes between, which
// move down one place; the nodes above `to` stay where they are, and so do their facts unless they
// followed from the nodes that moved.
void rotate_on_stack(BuilderState& state, std::size_t from, std::size_t to, myhtml_tree_node_t* node);

// The list of active formatting elements (html_formatting_list.cpp).
void formatting_entry_replaced(BuilderState& state, std::size_t position, myhtml_tree_node_t* node);
void formatting_entry_inserted(BuilderState& state, std::size_t position);

// While one lives, modest's allocations on this thread that fail throw std::bad_alloc instead of
// answering null, which most of modest's tree building does not check (html_parser_memory.cpp).
struct ThrowingAllocations {
  ThrowingAllocations();
  ~ThrowingAllocations();
  ThrowingAllocations(const ThrowingAllocations&) = delete;
  ThrowingAllocations& operator=(const ThrowingAllocations&) = delete;
};

// modest's own rules for the insertion mode (html_insertion_rules.cpp).
void reset_insertion_mode(BuilderState& state);

}  // namespace lf::html_builder

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

template <class Function>
Function* lf::html_builder::modest_own(Function*, const char* name) {
  void* own = dlsym(RTLD_NEXT, name);
  if (!own) {
    std::fprintf(stderr, "modest has no %s\n", name);
    std::abort();
  }
  return reinterpret_cast<Function*>(own);
}
