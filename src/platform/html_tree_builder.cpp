#include "platform/html_tree_builder.h"

#include "platform/html_builder_state.h"

// Defined in html_open_elements.cpp, html_formatting_list.cpp and html_insertion_rules.cpp.
extern "C" {
void myhtml_tree_open_elements_append(myhtml_tree_t*, myhtml_tree_node_t*);
bool myhtml_tree_adoption_agency_algorithm(myhtml_tree_t*, myhtml_token_node_t*, myhtml_tag_id_t);
bool myhtml_insertion_mode_in_table(myhtml_tree_t*, myhtml_token_node_t*);
}

namespace lf {

namespace {

// modest finds the definitions that stand in for its own by their names; nothing in this program
// names them, so a static library would leave their files out. Naming one of each file links them.
[[gnu::used]] void* const stand_ins[] = {
    reinterpret_cast<void*>(&myhtml_tree_open_elements_append),
    reinterpret_cast<void*>(&myhtml_tree_adoption_agency_algorithm),
    reinterpret_cast<void*>(&myhtml_insertion_mode_in_table),
};

}  // namespace

namespace html_builder {

// The tree's context field is ours: modest leaves it alone.
BuilderState* builder_state(myhtml_tree_t* tree) {
  auto* state = static_cast<BuilderState*>(tree->context);
  return state && state->tree == tree ? state : nullptr;
}

}  // namespace html_builder

void build_html_tree(myhtml_tree_t* tree, std::string_view html) {
  html_builder::BuilderState state;
  state.tree = tree;
  tree->context = &state;
  myhtml_parse(tree, MyENCODING_UTF_8, html.data(), html.size());
  tree->context = nullptr;
}

}  // namespace lf
