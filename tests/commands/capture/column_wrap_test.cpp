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

TEST(ColumnsOf, CjkAndWiderCountTwo) {
  EXPECT_EQ(columns_of(U"ab"), 2u);
  EXPECT_EQ(columns_of(U"\u6f22\u2e80\u2e81"), 5u);  // U+2E80 is still narrow
}

}  // namespace
}  // namespace lf
