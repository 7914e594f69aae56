/*
 * Writes doubles as text for command lines and diagnostics, and reads decimal numbers back.
 * float_text takes the shortest round-trip digits from to_chars and places the decimal point
 * itself; fixed_text rounds as printf does; parse_decimal accepts only plain decimal spellings.
 */
#include "commands/composition/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>

namespace lf {

std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  // Scientific form with no precision gives the shortest digits that read back to the same value.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, end);  // e.g. "-1.5e-07"
  std::string sign;
  if (!sci.empty() && sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  auto e = sci.find('e');
  int exponent = std::atoi(sci.c_str() + e + 1);
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  double magnitude = std::fabs(value);
  // Zero is left out here so it takes the "0.0" form below.
  if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    return out + "e" + std::to_string(exponent);
  }
  if (magnitude == 0) return sign + "0.0";
  std::string whole, fraction;
  // 1234.5 gives digits "12345" and exponent 3, so the point goes after 4 digits: "1234.5". 1000
  // gives "1" padded to "1000", then ".0".
  if (exponent >= 0) {
    auto point = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= point) {
      whole = digits + std::string(point - digits.size(), '0');
    } else {
      whole = digits.substr(0, point);
      fraction = digits.substr(point);
    }
  } else {
    // 0.00123 has exponent -3: two zeros before "123" give "0.00123".
    whole = "0";
    fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  return sign + whole + "." + (fraction.empty() ? "0" : fraction);
}

std::string fixed_text(double value, int decimals) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

std::string optional_float_text(const std::optional<double>& value) {
  return value ? "Some(" + float_text(*value) + ")" : "None";
}

std::optional<double> parse_decimal(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  // from_chars also takes "inf" and "nan"; a decimal number starts with a digit or a point.
  if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body[0])) || body[0] == '.'))
    return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // Trailing characters such as "1.5x" make the whole text unreadable.
  if (end != body.data() + body.size()) return std::nullopt;
  // from_chars leaves `value` unset on out-of-range, so strtod supplies the rounded result.
  if (ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity and underflow as zero, as strtod rounds them.
    value = std::strtod(std::string(body).c_str(), nullptr);
  } else if (ec != std::errc{}) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace lf
