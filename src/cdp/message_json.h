// Parsing one DevTools message. A screenshot reply carries tens of megabytes of base64 in one
// string value, which the general JSON reader would take a byte at a time (well over a second for
// 40 MB); such long plain strings are lifted out and read in bulk, the rest is parsed as usual.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace lf {

// The JSON value of `ascii_text` (which holds no byte above 0x7f). Gives exactly what
// nlohmann::json::parse gives, and throws the same nlohmann::json::exception for bad text. The
// text is taken so that its storage can become the value's last long string, without a copy.
nlohmann::json parse_message_json(std::string ascii_text);

}  // namespace lf
