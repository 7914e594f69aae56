/*
 * Pins the text forms of numbers: float_text's shortest round-trip digits, optional_float_text's
 * None/Some wrapping, parse_decimal's strict syntax and fixed_text's rounding.
 */
#include "commands/composition/number_text.h"

#include <gtest/gtest.h>

namespace lf {
namespace {

// Whole values keep a trailing .0, and exponents carry no plus sign or padding. Fixed notation
// reaches 9999999999999998.0 and 0.0001, while 1e16 and 1e-5 switch to exponent form.
TEST(FloatText, ShortestFormWithPointZeroAndExponents) {
  const std::pair<double, const char*> cases[] = {
      {3.0, "3.0"},     {12.0, "12.0"},         {7.8, "7.8"},       {0.1, "0.1"},
      {1e-5, "1e-5"},   {1.5e-7, "1.5e-7"},     {0.0001, "0.0001"}, {1e16, "1e16"},
      {1.5e16, "1.5e16"}, {9999999999999998.0, "9999999999999998.0"}, {0.0, "0.0"},
      {-2.25, "-2.25"}, {123456.789, "123456.789"}, {100.0, "100.0"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(float_text(value), text) << text;
  EXPECT_EQ(optional_float_text(std::nullopt), "None");
  EXPECT_EQ(optional_float_text(12.0), "Some(12.0)");
}

// Leading zeros are accepted, and so is a point with digits on one side only. Whitespace, words,
// hex, a lone sign or an exponent without digits give nullopt.
TEST(ParseDecimal, StandardSyntaxOnly) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"1.5", 1.5}, {"+2", 2.0}, {"-3e2", -300.0}, {".5", 0.5}, {"5.", 5.0}, {"007", 7.0},
      {"", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1a", std::nullopt},
      {" 1", std::nullopt}, {"0x10", std::nullopt}, {"+", std::nullopt}, {"1e", std::nullopt},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(parse_decimal(text), expected) << text;
  // Rounds to the given number of places and pads with zeros: 5.0666 to three places is 5.067, and
  // 2.4 is 2.400.
  EXPECT_EQ(fixed_text(5.0666, 3), "5.067");
  EXPECT_EQ(fixed_text(2.4, 3), "2.400");
}

}  // namespace
}  // namespace lf
