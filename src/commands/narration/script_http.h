// The one HTTP call both AI paths make: a compact JSON body POSTed with the script calls'
// settings (15 seconds in all, no User-Agent of our own).
#pragma once

#include "platform/http_client.h"
#include "platform/runtime.h"

#include <nlohmann/json.hpp>

#include <string>
#include <variant>
#include <vector>

namespace lf {

// The answer (whatever its status), or the text of the transport failure.
using PostOutcome = std::variant<HttpResponse, std::string>;

// Answers with a status in `decided_by_status` come back with that status and no body.
Task<PostOutcome> post_json(std::string url, HttpHeaders headers, const nlohmann::json& body,
                            std::vector<long> decided_by_status = {});

}  // namespace lf
