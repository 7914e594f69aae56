// Numbers as composition writes and reads them in its command lines and diagnostics.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lf {

// Shortest text that reads back to the same value; whole numbers keep ".0" (3.0), and values
// below 0.0001 or from 1e16 on take exponent form (1e-5, 1.5e16).
std::string float_text(double value);
// `value` with exactly `decimals` decimals (2.400).
std::string fixed_text(double value, int decimals);
// "None", or "Some(" + float_text + ")".
std::string optional_float_text(const std::optional<double>& value);
// A decimal number: optional sign, digits, optional fraction and exponent; nothing else.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace lf
