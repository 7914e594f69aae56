// Writing the result records as compact JSON with keys in declaration order.
#pragma once

#include "commands/surface/records.h"

#include <string>

namespace lf {

std::string write_crawl_result(const CrawlResult& result);
std::string write_script_result(const ScriptResult& result);
std::string write_env_check(const EnvCheck& check);
// Appends the Highlights object to `out`.
void write_highlights(const Highlights& highlights, std::string& out);
// The Highlights object alone, as text.
std::string highlights_json_text(const Highlights& highlights);
// A text as a JSON string (invalid UTF-8 replaced by U+FFFD).
std::string json_string_text(std::string_view text);
// The same, reusing `text`'s buffer when it needs no escapes (large data: URLs).
std::string json_string_take(std::string&& text);

}  // namespace lf
