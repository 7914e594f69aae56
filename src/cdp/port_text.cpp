/*
 * Reads a port from text digit by digit, returning either the port or a fault text for empty,
 * non-digit or over-65535 input.
 */
#include "cdp/port_text.h"

namespace lf {

PortText parse_port_text(std::string_view text) {
  if (text.empty()) return {std::nullopt, "cannot parse integer from empty string"};
  std::string_view digits = text.front() == '+' ? text.substr(1) : text;
  if (digits.empty()) return {std::nullopt, "invalid digit found in string"};
  std::uint32_t value = 0;
  bool too_large = false;
  for (char c : digits) {
    if (c < '0' || c > '9') return {std::nullopt, "invalid digit found in string"};
    if (!too_large) {
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      // Accumulation stops once the value passes 65535, so the 32-bit value cannot overflow, but
      // later digits are still checked: "70000x" reports an invalid digit.
      too_large = value > 65535;
    }
  }
  if (too_large) return {std::nullopt, "number too large to fit in target type"};
  return {static_cast<std::uint16_t>(value), {}};
}

}  // namespace lf
