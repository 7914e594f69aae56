// Writing a JSON value that came from outside (a DevTools peer, an HTTP answer) as text.
// nlohmann's own dump() recurses once per nesting level, so a value nested a hundred thousand
// deep would overflow the stack; this writer keeps its place on the heap instead.
// Reading JSON text that a page's string values went into (the page bridge, the harness).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lf {

// The value as compact JSON text, byte for byte what value.dump(-1, ' ', false,
// error_handler_t::replace) gives (invalid UTF-8 in texts written as U+FFFD), at any depth.
std::string compact_json_text(const nlohmann::json& value);

// `text` read as JSON (a repeated key keeps its later value), or a discarded value when it is not
// JSON. A \u escape of a lone surrogate (half of an emoji, which a page's string may hold) reads
// as U+FFFD, as the web platform writes such a string in UTF-8; nlohmann alone refuses the text.
nlohmann::json read_json_text(std::string_view text);

}  // namespace lf
