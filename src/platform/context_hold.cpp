#include "platform/context_hold.h"

#include <condition_variable>
#include <mutex>

namespace lf {

struct ContextHold::Count {
  std::mutex mutex;
  std::condition_variable unheld;
  unsigned holds = 0;

  void wait() {
    std::unique_lock lock(mutex);
    unheld.wait(lock, [this] { return holds == 0; });
  }
};

namespace {

namespace asio = boost::asio;

// The count of one context, kept as a service of the context.
class HoldCounter : public asio::execution_context::service {
 public:
  using key_type = HoldCounter;
  static inline asio::execution_context::id id;

  explicit HoldCounter(asio::execution_context& context)
      : asio::execution_context::service(context),
        count(std::make_shared<ContextHold::Count>()) {}

  const std::shared_ptr<ContextHold::Count> count;

 private:
  // Before the context's parts go: a job still on its way out uses them.
  void shutdown() override { count->wait(); }
};

}  // namespace

ContextHold::ContextHold(asio::execution_context& context)
    : count_(asio::use_service<HoldCounter>(context).count) {
  std::lock_guard lock(count_->mutex);
  ++count_->holds;
}

ContextHold::~ContextHold() {
  if (!count_) return;  // moved from
  std::lock_guard lock(count_->mutex);
  if (--count_->holds == 0) count_->unheld.notify_all();
}

void wait_until_unheld(asio::execution_context& context) {
  if (asio::has_service<HoldCounter>(context)) asio::use_service<HoldCounter>(context).count->wait();
}

}  // namespace lf
