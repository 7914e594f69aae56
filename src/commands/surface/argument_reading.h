// Reading a page call's arguments: each reader gives the value or the whole invalid-arguments
// text ("invalid args `{key}` for command `{name}`: {inner}") the page receives.
#pragma once

#include "commands/surface/records.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lf {

// The arguments as the bridge delivers them: nullopt when the call carried raw bytes.
struct CallArguments {
  const std::string& command;
  const std::optional<nlohmann::json>& args;
};

// The whole invalid-arguments text of an argument that could not be read.
struct ArgError {
  std::string text;
};

template <class T>
using ArgResult = std::variant<T, ArgError>;

// A text argument (`url`, `path`), which must be a JSON string.
ArgResult<std::string> read_text_arg(const CallArguments& call, std::string_view key);
// `lang` of crawl_url: absent or null (also when the arguments are no object) is the empty text.
ArgResult<std::string> read_optional_text_arg(const CallArguments& call, std::string_view key);

ArgResult<ScriptRequest> read_script_request_arg(const CallArguments& call);
ArgResult<TtsRequest> read_tts_request_arg(const CallArguments& call);
ArgResult<ComposeRequest> read_compose_request_arg(const CallArguments& call);

}  // namespace lf
