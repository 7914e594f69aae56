// Quicker answers to two questions modest's HTML tree builder asks all the time.
#pragma once

#include <myhtml/myhtml.h>

namespace lf {

// For start tags such as div, section, li, h2 or button in the "in body" insertion mode the tree
// builder asks whether the stack of open elements has a p element in button scope, or a button
// in scope, and modest walks the stack from the top each time: a page nested n elements deep
// costs about n²/2 steps (200,000 levels: minutes). After this call `parser` answers those
// questions, for those tags, from a memo kept on the nodes of the stack, in time proportional
// to the nodes pushed since the last question. The trees built are the same. The memo lives in
// the nodes' user-data field; `clear_scope_memo` empties it once parsing has ended.
void use_quick_scope_answers(myhtml_t* parser);

void clear_scope_memo(myhtml_tree_node_t* node);

}  // namespace lf
