// The script-service path of the script command: the signed-in user's request to the maker's
// service, with up to three thumbnails of the page's pictures.
#pragma once

#include "commands/narration/script_parts.h"
#include "commands/surface/records.h"
#include "platform/runtime.h"

#include <string>

namespace lf {

// Fails with SIGN_IN_REQUIRED_MESSAGE when the service answers 401, with some other text when
// it cannot deliver.
Task<ScriptAttempt> worker_script(const ScriptRequest& req, const std::string& highlights_text);

}  // namespace lf
