// Media queries and @supports conditions as the browser of the screenshot mode judges them: a
// screen 1280 px wide in a window 12,000 px tall that prefers light.
#include "commands/capture/css_conditions.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace lf {
namespace {

TEST(CssConditions, MediaReadForAWideScreenThatPrefersLight) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"all", true},
      {"screen", true},
      {"SCREEN", true},
      {"print", false},
      {"only screen", true},
      {"not print", true},
      {"not screen", false},
      {"tv", false},
      {"screen, print", true},
      {"print, speech", false},
      {"(prefers-color-scheme: dark)", false},
      {"(prefers-color-scheme: light)", true},
      {"(prefers-color-scheme)", true},
      {"not (prefers-color-scheme: dark)", true},
      {"(min-width: 768px)", true},
      {"(min-width: 1281px)", false},
      {"(max-width: 1280px)", true},
      {"(max-width: 1279.98px)", false},
      {"(min-width: 80em)", true},
      {"(min-width: 81rem)", false},
      {"(width >= 1024px)", true},
      {"(width < 1280px)", false},
      {"(1024px <= width < 1440px)", true},
      {"(400px <= width <= 700px)", false},
      {"(1300px > width)", true},
      {"screen and (min-width: 640px) and (max-width: 1535px)", true},
      {"screen and (max-width: 640px)", false},
      {"only screen and (-webkit-min-device-pixel-ratio: 2)", false},
      {"(min-resolution: 2dppx)", false},
      {"(min-resolution: 96dpi)", true},
      {"(orientation: landscape)", false},
      {"(hover: hover) and (pointer: fine)", true},
      {"(prefers-reduced-motion: reduce)", false},
      {"(prefers-reduced-motion: no-preference)", true},
      {"(forced-colors: active)", false},
      {"(prefers-contrast: more)", false},
      {"(min-aspect-ratio: 16/9)", false},
      {"(max-aspect-ratio: 1/1)", true},
      {"(color)", true},
      {"(monochrome)", false},
      {"(min-width: 600px) or (prefers-color-scheme: dark)", true},
      {"((min-width: 600px) and (max-width: 700px)) or (color)", true},
      // What does not read does not hold; another query of the list still may.
      {"(unknown-feature: 1)", false},
      {"not (unknown-feature: 1)", false},
      {"(min-width: 10parsecs)", false},
      {"screen and", false},
      {"(min-width: 10parsecs), screen", true},
      {"screen and (min-width: 600px) or (color)", false},
  };
  for (const auto& [query, holds] : cases) EXPECT_EQ(media_matches(query), holds) << query;
}

TEST(CssConditions, SupportsTakesDeclarationsAsSupported) {
  const std::pair<std::string, bool> cases[] = {
      {"(color-scheme: dark)", true},
      {"(display: grid) and (gap: 1rem)", true},
      {"not (display: grid)", false},
      {"(display: grid) or (display: flex)", true},
      {"selector(:has(a))", true},
      {"(not-a-declaration)", false},
      {"not (not-a-declaration)", true},
      {"(display: grid) and", false},
  };
  for (const auto& [condition, holds] : cases)
    EXPECT_EQ(supports_matches(condition), holds) << condition;
}

}  // namespace
}  // namespace lf
