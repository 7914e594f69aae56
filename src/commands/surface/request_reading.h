// Reading the request records from parsed JSON, with the exact error texts the page receives.
#pragma once

#include "commands/surface/records.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lf {

// A record, or the reader's error text.
template <class Record>
using ReadResult = std::variant<Record, std::string>;

// Readers accept the sorted `json` the bridge parses and `ordered_json`, which can hold a key
// twice (the second occurrence is a "duplicate field").
ReadResult<Highlights> read_highlights(const nlohmann::json& value);
ReadResult<ScriptRequest> read_script_request(const nlohmann::json& value);
ReadResult<TtsRequest> read_tts_request(const nlohmann::json& value);
ReadResult<Subtitle> read_subtitle(const nlohmann::json& value);
ReadResult<ComposeRequest> read_compose_request(const nlohmann::json& value);

ReadResult<Highlights> read_highlights(const nlohmann::ordered_json& value);
ReadResult<ScriptRequest> read_script_request(const nlohmann::ordered_json& value);
ReadResult<TtsRequest> read_tts_request(const nlohmann::ordered_json& value);
ReadResult<Subtitle> read_subtitle(const nlohmann::ordered_json& value);
ReadResult<ComposeRequest> read_compose_request(const nlohmann::ordered_json& value);

// The field number of a key, or nullopt when the key names no field of the record.
std::optional<int> match_script_request_field(std::string_view key);
std::optional<int> match_compose_request_field(std::string_view key);

// The description of a received value used in "invalid type: {0}, expected {1}".
std::string describe_json_value(const nlohmann::json& value);
std::string describe_json_value(const nlohmann::ordered_json& value);

}  // namespace lf
