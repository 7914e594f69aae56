#include "commands/narration/voiceover.h"

#include "platform/failure.h"

namespace lf {

Task<std::string> generate_voiceover(AppHandle app, TtsRequest req) {
  throw Failure("generate_voiceover is not available yet");
  co_return std::string{};
}

}  // namespace lf
