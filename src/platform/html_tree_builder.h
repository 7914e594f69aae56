// modest's HTML tree builder, with its walks of the stack of open elements and of the list of
// active formatting elements answered from facts kept beside the tree.
#pragma once

#include <myhtml/myhtml.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace lf {

// The work a tree may cost, in steps: a node created is two (and a step per 128 bytes of
// attributes copied with it), a position of the stack of open elements summarised or a slot of that
// stack moved is one. An ordinary page costs well under a step per byte (the fixture pages at most
// 0.2, the generated landing and deep pages at most 0.6; paragraphs that each reopen five formatting
// elements left open, 1.6); a page that reopens n formatting elements before each of its texts
// costs about 3n steps per text, which grows with the square of the page. The nodes take about
// 190 bytes each, so the ceiling holds a tree to about 1.1 GB; its time to about two seconds.
inline constexpr std::size_t TREE_STEPS_PER_BYTE = 16;
inline constexpr std::size_t TREE_STEPS_A_NODE = 4;
inline constexpr std::size_t TREE_STEPS_FREE = std::size_t{1} << 16;     // for small pages
inline constexpr std::size_t TREE_STEPS_CEILING = std::size_t{1} << 24;  // about 16.8 million

// The budget of a page of `bytes` bytes.
std::size_t tree_step_budget(std::size_t bytes);

struct TreeBuild {
  std::size_t steps = 0;   // the work the build took
  std::size_t budget = 0;  // the work it might take
  bool cut = false;        // it stopped at its budget: the rest of the page was not built
};

// Parses UTF-8 `html` into `tree` (of a parser in single-thread mode), building the tree modest
// builds on its own. modest answers many of its rules' questions ("is there a p element in
// button scope?", "where on the stack is this formatting element?", "which node decides the
// insertion mode?") by walking the stack from one end, so a page nested n elements deep costs
// about n²/2 steps (200,000 levels: minutes). During this call those questions are answered from
// facts kept per position of the stack, each computed once, in time proportional to what changed.
// The user-data fields of the elements that were open hold tagged numbers afterwards (bit 0 set):
// their last positions on the stack.
// Past the page's budget the build stops and keeps what it built; the cut is logged once.
// Throws std::bad_alloc when modest cannot allocate (modest itself would go on with a null).
TreeBuild build_html_tree(myhtml_tree_t* tree, std::string_view html);

// For tests: while trees are built, modest's allocations after the next `count` fail as they would
// with no memory left; nullopt (the default): none fails.
void fail_parser_allocations_after(std::optional<std::size_t> count);

}  // namespace lf
