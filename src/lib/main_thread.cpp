#include "lib/main_thread.h"

#include <glib.h>

namespace lf {

// An idle source on the default context rather than g_main_context_invoke: invoke runs the
// function on the calling thread whenever it manages to acquire the context between two loop
// iterations, which would let a worker touch the webview and reorder answers and events.
// Idle sources of one priority are dispatched in the order they were attached.
void post_to_main(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace lf
