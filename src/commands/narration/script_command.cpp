#include "commands/narration/script_command.h"

#include "platform/failure.h"

namespace lf {

Task<ScriptResult> generate_script(AppHandle app, ScriptRequest req) {
  throw Failure("generate_script is not available yet");
  co_return ScriptResult{};
}

}  // namespace lf
