// Characters (Unicode scalar values) of UTF-8 texts: the unit in which overlay texts are cut
// and wrapped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lf {

// The code points of `text`; malformed bytes become U+FFFD.
std::u32string code_points(std::string_view text);
// Appends the UTF-8 form of `c`.
void append_utf8(std::string& out, char32_t c);
bool is_valid_utf8(std::string_view text);
// `text` without surrounding Unicode white space, as an owned text.
std::string trim_text(std::string_view text);
std::size_t char_count(std::string_view text);
// The first `n` characters of `text` (all of it when shorter), less the code points of a
// user-perceived character that goes on past them: a cut never splits a letter from its marks,
// a keycap, a flag or a joined emoji.
std::string first_chars(std::string_view text, std::size_t n);

}  // namespace lf
