// modest's allocations. modest answers a failed allocation with null, and its tree building goes on
// with it; while a tree is built, a failed allocation throws instead, and the build is abandoned
// whole (HtmlDocument drops the tree).
#include "platform/html_builder_state.h"
#include "platform/html_tree_builder.h"

#include <mycore/utils/mchar_async.h>

#include <atomic>
#include <cstddef>
#include <new>

namespace lf {

namespace {

thread_local int building = 0;

// For tests: how many more allocations of a build may succeed; negative: all.
std::atomic<long long> allocations_left{-1};

bool allowed() {
  if (allocations_left.load(std::memory_order_relaxed) < 0) return true;
  return allocations_left.fetch_sub(1, std::memory_order_relaxed) > 0;
}

// What modest's allocation gave, or what a failure throws.
void* checked(void* memory, std::size_t bytes) {
  if (!memory && bytes > 0 && building > 0) throw std::bad_alloc();
  return memory;
}

}  // namespace

void fail_parser_allocations_after(std::optional<std::size_t> count) {
  allocations_left = count ? static_cast<long long>(*count) : -1;
}

namespace html_builder {

ThrowingAllocations::ThrowingAllocations() { ++building; }
ThrowingAllocations::~ThrowingAllocations() { --building; }

}  // namespace html_builder

}  // namespace lf

using lf::html_builder::modest_own;

extern "C" void* mycore_malloc(size_t size) {
  static const auto modest = modest_own(&mycore_malloc, "mycore_malloc");
  if (lf::building > 0 && !lf::allowed()) return lf::checked(nullptr, size);
  return lf::checked(modest(size), size);
}

extern "C" void* mycore_calloc(size_t count, size_t size) {
  static const auto modest = modest_own(&mycore_calloc, "mycore_calloc");
  if (lf::building > 0 && !lf::allowed()) return lf::checked(nullptr, count * size);
  return lf::checked(modest(count, size), count * size);
}

extern "C" void* mycore_realloc(void* memory, size_t size) {
  static const auto modest = modest_own(&mycore_realloc, "mycore_realloc");
  if (lf::building > 0 && !lf::allowed()) return lf::checked(nullptr, size);
  return lf::checked(modest(memory, size), size);
}

// modest keeps the text memory it frees, and the unused ends of its blocks, in a search tree that it
// never balances and searches at every allocation of text memory. Pieces of like sizes make it a
// chain, so on a large tree each allocation walks all the pieces kept before: a build's time grows
// with the square of its memory. While a tree is built nothing is kept for reuse; the memory goes
// with the tree.
extern "C" void mchar_async_cache_add(mchar_async_cache_t* cache, void* value, size_t size) {
  static const auto modest = modest_own(&mchar_async_cache_add, "mchar_async_cache_add");
  if (lf::building > 0) return;
  modest(cache, value, size);
}
