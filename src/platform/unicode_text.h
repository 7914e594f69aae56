// Unicode-aware text helpers over UTF-8 (ICU): white space, case, letters and digits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lf {

// True for characters with the Unicode White_Space property.
bool is_white_space(char32_t c);
// True for Alphabetic characters or numbers (general categories Nd, Nl, No).
bool is_alphanumeric(char32_t c);

// `text` without White_Space characters at both ends (a view into `text`).
std::string_view trim_white_space(std::string_view text);
// The maximal runs of non-white-space characters, in order.
std::vector<std::string_view> split_words(std::string_view text);
// Full Unicode lower-casing (root locale); may change byte lengths.
std::string lower_case(std::string_view text);

// Decodes the character starting at byte `i` of valid UTF-8 text and moves `i` past it.
// Malformed bytes are returned as U+FFFD, one byte each.
char32_t next_char(std::string_view text, std::size_t& i);
// Moves `end` back over the character ending there and returns it (U+FFFD when malformed).
char32_t previous_char(std::string_view text, std::size_t& end);

}  // namespace lf
