// The script command: a five-part script from the script service, the user's endpoint or the
// fallback table.
#pragma once

#include "commands/surface/app_handle.h"
#include "commands/surface/records.h"
#include "platform/runtime.h"

namespace lf {

Task<ScriptResult> generate_script(AppHandle app, ScriptRequest req);

}  // namespace lf
