/*
 * Checks the language tables: known codes map to a display name, a locale and an Accept-Language
 * header. Codes missing from the tables keep their name as given, have no locale and get an
 * English-only header; these include wrong case, regional tags, padding and the empty string.
 */
#include "platform/languages.h"

#include <gtest/gtest.h>

namespace lf {
namespace {

TEST(Languages, Tables) {
  EXPECT_EQ(language_name("zh"), "Chinese (Simplified)");
  EXPECT_EQ(language_name("pt"), "Portuguese");
  // Lookups are exact: "EN", "en-US" and " en" miss just as "xx" does.
  for (std::string other : {"xx", "", "EN", "en-US", " en"}) {
    EXPECT_EQ(language_name(other), other);
    EXPECT_FALSE(locale_for_lang(other));
    EXPECT_EQ(accept_language(other), "en-US,en;q=0.9");
  }
  EXPECT_EQ(locale_for_lang("pt"), "pt-BR");
  // Known codes follow the form "locale, code;q=0.9, en;q=0.8", so "en" repeats en at q=0.8.
  EXPECT_EQ(accept_language("en"), "en-US,en;q=0.9,en;q=0.8");
  EXPECT_EQ(accept_language("ja"), "ja-JP,ja;q=0.9,en;q=0.8");
}

}  // namespace
}  // namespace lf
