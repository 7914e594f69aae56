// Quicker answers to the questions modest's HTML tree builder asks about the stack of open elements.
#pragma once

#include <myhtml/myhtml.h>

namespace lf {

// In the "in body" rules (also where the "in table" rules hand tokens to them) the tree builder
// asks, for end tags and for start tags such as div, li, dd, hr, pre, table or form, whether an
// element is open and in scope, and modest walks the stack from the top each time: a page nested
// n elements deep costs about n²/2 steps (200,000 levels: minutes). After this call `parser`
// answers those questions from a summary kept on each node of the stack, computed once per node,
// and runs modest's own rule only where the element is there to close. The trees built are the
// same. The summaries live in the nodes' user-data field; `clear_scope_memo` empties it once
// parsing has ended.
void use_quick_scope_answers(myhtml_t* parser);

void clear_scope_memo(myhtml_tree_node_t* node);

}  // namespace lf
