#include "platform/html_tree_builder.h"

#include "platform/diagnostics.h"
#include "platform/html_builder_state.h"

#include <myhtml/rules.h>
#include <myhtml/token.h>

#include <algorithm>
#include <string>

// Defined in html_open_elements.cpp, html_formatting_list.cpp, html_insertion_rules.cpp and
// html_parser_memory.cpp.
extern "C" {
void myhtml_tree_open_elements_append(myhtml_tree_t*, myhtml_tree_node_t*);
bool myhtml_tree_adoption_agency_algorithm(myhtml_tree_t*, myhtml_token_node_t*, myhtml_tag_id_t);
bool myhtml_insertion_mode_in_table(myhtml_tree_t*, myhtml_token_node_t*);
void* mycore_malloc(size_t);
}

namespace lf {

namespace {

// A node with its token costs about 200 bytes: attributes copied count a step per as many bytes.
constexpr std::size_t ATTRIBUTE_BYTES_A_STEP = 128;

// modest finds the definitions that stand in for its own by their names; nothing in this program
// names them, so a static library would leave their files out. Naming one of each file links them.
[[gnu::used]] void* const stand_ins[] = {
    reinterpret_cast<void*>(&myhtml_tree_open_elements_append),
    reinterpret_cast<void*>(&myhtml_tree_adoption_agency_algorithm),
    reinterpret_cast<void*>(&myhtml_insertion_mode_in_table),
    reinterpret_cast<void*>(&mycore_malloc),
};

}  // namespace

namespace html_builder {

// The tree's context field is ours: modest leaves it alone.
BuilderState* builder_state(myhtml_tree_t* tree) {
  auto* state = static_cast<BuilderState*>(tree->context);
  return state && state->tree == tree ? state : nullptr;
}

}  // namespace html_builder

std::size_t tree_step_budget(std::size_t bytes) {
  const std::size_t most = (TREE_STEPS_CEILING - TREE_STEPS_FREE) / TREE_STEPS_PER_BYTE;
  return std::min(bytes, most) * TREE_STEPS_PER_BYTE + TREE_STEPS_FREE;
}

TreeBuild build_html_tree(myhtml_tree_t* tree, std::string_view html) {
  html_builder::BuilderState state;
  state.tree = tree;
  state.step_budget = tree_step_budget(html.size());
  struct Attached {
    myhtml_tree_t* tree;
    ~Attached() { tree->context = nullptr; }
  } attached{tree};
  const html_builder::ThrowingAllocations throwing;
  tree->context = &state;
  myhtml_parse(tree, MyENCODING_UTF_8, html.data(), html.size());
  if (state.cut)
    log_line("[crawl] page cut: building its tree took more than " + std::to_string(state.step_budget) +
             " steps (" + std::to_string(TREE_STEPS_PER_BYTE) + " a byte of its " +
             std::to_string(html.size()) + " bytes); the rest of the page is not read");
  return TreeBuild{state.steps, state.step_budget, state.cut};
}

}  // namespace lf

using namespace lf::html_builder;

// Every node of the tree, and every copy of a formatting element, is made here.
extern "C" myhtml_tree_node_t* myhtml_tree_node_create(myhtml_tree_t* tree) {
  static const auto modest = modest_own(&myhtml_tree_node_create, "myhtml_tree_node_create");
  if (BuilderState* state = builder_state(tree)) charge(*state, lf::TREE_STEPS_A_NODE);
  return modest(tree);
}

// A copy of a formatting element copies its attributes too: their bytes are work as well.
extern "C" myhtml_tree_node_t* myhtml_tree_node_clone(myhtml_tree_node_t* node) {
  static const auto modest = modest_own(&myhtml_tree_node_clone, "myhtml_tree_node_clone");
  if (BuilderState* state = builder_state(node->tree); state && node->token) {
    std::size_t bytes = 0;
    for (const myhtml_token_attr_t* attr = node->token->attr_first; attr; attr = attr->next)
      bytes += attr->key.length + attr->value.length;
    charge(*state, bytes / lf::ATTRIBUTE_BYTES_A_STEP);
  }
  return modest(node);
}

// Each token goes to the tree builder from here; once the build is cut, none does.
extern "C" bool myhtml_rules_tree_dispatcher(myhtml_tree_t* tree, myhtml_token_node_t* token) {
  static const auto modest = modest_own(&myhtml_rules_tree_dispatcher, "myhtml_rules_tree_dispatcher");
  if (BuilderState* state = builder_state(tree); state && state->cut) return false;
  return modest(tree, token);
}
