// Reading the five script parts out of an AI service's JSON answer.
#pragma once

#include "commands/narration/script_parts.h"

#include <nlohmann/json.hpp>

namespace lf {

// Any JSON value is accepted: parts that are missing or not strings come out empty, and an
// answer holding only a "body" text has it split into problem, product and proof.
ScriptParts parse_script_fields(nlohmann::json answer);

}  // namespace lf
