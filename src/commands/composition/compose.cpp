#include "commands/composition/compose.h"

#include "platform/failure.h"

namespace lf {

Task<std::string> compose_video(AppHandle app, ComposeRequest req) {
  throw Failure("compose_video is not available yet");
  co_return std::string{};
}

}  // namespace lf
