// Hands work to the thread that runs the GTK main loop, from any thread.
#pragma once

#include <functional>

namespace lf {

// Queues `work` to run on the main loop. Work posted from one thread runs in the order posted.
void post_to_main(std::function<void()> work);

}  // namespace lf
