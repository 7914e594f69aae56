// modest's HTML tree builder, with its walks of the stack of open elements and of the list of
// active formatting elements answered from facts kept beside the tree.
#pragma once

#include <myhtml/myhtml.h>

#include <string_view>

namespace lf {

// Parses UTF-8 `html` into `tree` (of a parser in single-thread mode), building the tree modest
// builds on its own. modest answers many of its rules' questions ("is there a p element in
// button scope?", "where on the stack is this formatting element?", "which node decides the
// insertion mode?") by walking the stack from one end, so a page nested n elements deep costs
// about n²/2 steps (200,000 levels: minutes). During this call those questions are answered from
// facts kept per position of the stack, each computed once, in time proportional to what changed.
// The user-data fields of the elements that were open hold tagged numbers afterwards (bit 0 set):
// their last positions on the stack.
void build_html_tree(myhtml_tree_t* tree, std::string_view html);

}  // namespace lf
