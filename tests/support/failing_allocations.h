// Memory that runs out, on demand: while a FailLargeAllocations lives, every allocation through
// operator new of at least the given size throws std::bad_alloc, as it does when memory is short.
// Only test programs that use it get the replacement operator new.
#pragma once

#include <cstddef>

namespace lf::test {

struct FailLargeAllocations {
  explicit FailLargeAllocations(std::size_t bytes);
  ~FailLargeAllocations();
  FailLargeAllocations(const FailLargeAllocations&) = delete;
  FailLargeAllocations& operator=(const FailLargeAllocations&) = delete;
};

// Sets the size from which allocations fail (0: none fail); for a switch inside a callback.
void fail_allocations_from(std::size_t bytes);

}  // namespace lf::test
