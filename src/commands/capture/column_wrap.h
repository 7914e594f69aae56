// The line breaking of the overlays' specified layout: words wrapped at a number of columns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lf {

// The columns `text` takes: 1 a character, 2 for CJK and wider (U+2E81 and above).
std::size_t columns_of(std::u32string_view text);

// `text` broken into lines of at most `columns` columns (CJK and wider count 2), joined by "\n";
// a word too long for a line is cut between whole user-perceived characters.
std::string wrap_columns(std::string_view text, std::size_t columns);

}  // namespace lf
