#include "commands/capture/column_wrap.h"

#include <gtest/gtest.h>

#include <tuple>

namespace lf {
namespace {

TEST(WrapColumns, Table) {
  std::string cjk20;
  for (int i = 0; i < 20; ++i) cjk20 += "\xE6\xBC\xA2";
  std::string cjk17, cjk3;
  for (int i = 0; i < 17; ++i) cjk17 += "\xE6\xBC\xA2";
  for (int i = 0; i < 3; ++i) cjk3 += "\xE6\xBC\xA2";
  const std::tuple<std::string, std::size_t, std::string> cases[] = {
      {"aaa bbb ccc", 7, "aaa bbb\nccc"},
      {cjk20, 34, cjk17 + "\n" + cjk3},
      {"  \t\n ", 10, ""},
      {"", 10, ""},
      {"abcdefghij", 4, "abcd\nefgh\nij"},
      {"a  b\u3000c", 10, "a b c"},  // ideographic space separates words too
      {"\xE6\xBC\xA2", 1, "\xE6\xBC\xA2"},  // one character wider than the columns
      {"ab cd", 5, "ab cd"},
  };
  for (const auto& [text, columns, expected] : cases)
    EXPECT_EQ(wrap_columns(text, columns), expected) << text;
}

// A word is cut only between whole characters: a mark, a selector, a joined emoji's other half
// or a flag's second letter never starts a line. A character takes the columns of its code points.
TEST(WrapColumns, CutsWordsOnlyBetweenWholeCharacters) {
  const std::tuple<std::string, std::size_t, std::string> cases[] = {
      {"Cafe\u0301", 4, "Caf\ne\u0301"},
      {"ab1\uFE0F\u20E3", 4, "ab\n1\uFE0F\u20E3"},
      {"x\U0001F468\u200D\U0001F469\u200D\U0001F467", 4,
       "x\n\U0001F468\u200D\U0001F469\u200D\U0001F467"},
      {"ab\U0001F1FA\U0001F1F8", 4, "ab\n\U0001F1FA\U0001F1F8"},
      {"ab\U0001F44D\U0001F3FD", 5, "ab\n\U0001F44D\U0001F3FD"},
      {"\u6F22\u845B\U000E0100", 4, "\u6F22\n\u845B\U000E0100"},
      {"\u304B\u304B\u3099", 4, "\u304B\n\u304B\u3099"},
      {"ab\u1100\u1161\u11A8", 4, "ab\n\u1100\u1161\u11A8"},
      {"ab\u0915\u093F", 3, "ab\n\u0915\u093F"},
      // A space carrying a mark is a character of its word, not a blank between words.
      {"ab \u0301cd", 5, "ab \u0301c\nd"},
  };
  for (const auto& [text, columns, expected] : cases)
    EXPECT_EQ(wrap_columns(text, columns), expected) << text;
}

TEST(ColumnsOf, CjkAndWiderCountTwo) {
  EXPECT_EQ(columns_of(U"ab"), 2u);
  EXPECT_EQ(columns_of(U"\u6f22\u2e80\u2e81"), 5u);  // U+2E80 is still narrow
}

}  // namespace
}  // namespace lf
