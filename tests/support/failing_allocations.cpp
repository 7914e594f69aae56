/*
 * Replaces global `operator new` and `new[]` so that any request at or above a threshold throws
 * `std::bad_alloc`; `FailLargeAllocations` sets the threshold while it lives and resets it to 0.
 */
#include "support/failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace lf::test {

namespace {

std::atomic<std::size_t> failing_from{0};

void* allocate(std::size_t size) {
  const std::size_t limit = failing_from.load(std::memory_order_relaxed);
  if (limit != 0 && size >= limit) throw std::bad_alloc();
  // `malloc(0)` may return null, so a zero request asks for one byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

FailLargeAllocations::FailLargeAllocations(std::size_t bytes) { fail_allocations_from(bytes); }
FailLargeAllocations::~FailLargeAllocations() { fail_allocations_from(0); }

void fail_allocations_from(std::size_t bytes) { failing_from.store(bytes); }

}  // namespace lf::test

// The replaceable global allocation functions; the default operator delete frees with free().
void* operator new(std::size_t size) { return lf::test::allocate(size); }
void* operator new[](std::size_t size) { return lf::test::allocate(size); }
