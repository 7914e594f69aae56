// Holds on an execution context, taken by work that runs away from the context (a job on the
// blocking pool) and still has something of it: an executor, a strand, a handler that resumes a
// task there. Whoever ends a context waits until no hold is left, so that nothing a job keeps
// outlives what it refers to.
#pragma once

#include <boost/asio/execution_context.hpp>

#include <memory>

namespace lf {

// Keeps its context from ending while it lives; let go last, after all it guards.
class ContextHold {
 public:
  explicit ContextHold(boost::asio::execution_context& context);
  ContextHold(ContextHold&&) noexcept = default;
  ContextHold& operator=(ContextHold&&) = delete;
  ~ContextHold();

  struct Count;

 private:
  std::shared_ptr<Count> count_;  // shared: the last hold may go after the context has
};

// Returns once no hold on `context` is left. The context's own shutdown waits so too, but
// waiting before it begins keeps every part of the context (its strands, its scheduler) whole
// for the jobs still on their way out.
void wait_until_unheld(boost::asio::execution_context& context);

}  // namespace lf
