// Writing a JSON value that came from outside (a DevTools peer, an HTTP answer) as text.
// nlohmann's own dump() recurses once per nesting level, so a value nested a hundred thousand
// deep would overflow the stack; this writer keeps its place on the heap instead.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace lf {

// The value as compact JSON text, byte for byte what value.dump(-1, ' ', false,
// error_handler_t::replace) gives (invalid UTF-8 in texts written as U+FFFD), at any depth.
std::string compact_json_text(const nlohmann::json& value);

}  // namespace lf
