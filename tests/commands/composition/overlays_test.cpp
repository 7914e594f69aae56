/*
 * Checks the drawtext filters that build_overlays makes for a plan's title card, site caption,
 * timed subtitles and outro card, and the escaping helpers their text passes through. plan_with
 * builds a plan whose title and site text hold commas and colons, so each expected filter also
 * shows the escaping. The tests pin the filter order and enable windows, line wrapping by output
 * width, and that soft hyphens never reach a filter.
 */
#include "commands/composition/overlays.h"

#include "commands/composition/plan_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace lf {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Percent signs and colons get a backslash, the apostrophe becomes a typographic one and a
// backslash turns into a slash. Double quotes, carriage returns and NUL bytes are dropped.
// escape_filter_commas escapes every comma, adjacent ones included.
TEST(Escaping, DrawtextAndCommas) {
  EXPECT_EQ(escape_drawtext("50% off: it's here"), "50\\% off\\: it\u2019s here");
  EXPECT_EQ(escape_drawtext("a\\b\"c\r\nd"), "a/bc\nd");
  EXPECT_EQ(escape_drawtext(std::string("nul\0byte", 8)), "nulbyte");
  EXPECT_EQ(escape_filter_commas("a,b,,c"), "a\\,b\\,\\,c");
}

// A positive intro adds a title, and `site` adds the site text with a 2.5 s outro, so each card
// can be switched on alone.
ScenePlan plan_with(double intro, bool site, int width = 1080) {
  ScenePlan plan;
  plan.output_width = width;
  plan.output_height = width == 1920 ? 1080 : 1920;  // the 16:9 size, else 9:16
  plan.intro_seconds = intro;
  if (intro > 0) plan.title = "Big, bold: title";
  if (site) {
    plan.site_text = "shop, inc";
    plan.outro_seconds = 2.5;
  }
  return plan;
}

// With a 2 s intro and a duration of 12, the title shows from 0.15 to 1.85 and the site caption
// from 2.30. Cues shift by the intro, so 0.15 becomes 2.15. The outro text runs from 14.50 (2 + 12
// + 0.5) to 16.40, 0.1 s before the 2.5 s outro ends. The cue keeps its comma plain, while the
// title and site text carry escaped ones.
TEST(BuildOverlays, FiltersInOrderWithTheirWindows) {
  ComposeRequest req;
  req.brand_color = "#ffcc00";
  std::vector<TimedCue> cues{{"first, cue", 0.15, 2.85}, {"   ", 3, 4}};
  auto filters = build_overlays(plan_with(2, true), 12, cues, req);
  // Title, site caption, two cues and the outro: the blank cue is not skipped.
  ASSERT_EQ(filters.size(), 5u);
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  EXPECT_EQ(filters[0],
            "drawtext=text='Big\\, bold\\: title':expansion=none:fontfile='" + dejavu +
                "':fontcolor=white:fontsize=88:line_spacing=18:box=1:boxcolor=black@0.4:"
                "boxborderw=24:x=(w-text_w)/2:y=(h-text_h)/2:enable=between(t\\,0.15\\,1.85)");
  EXPECT_EQ(filters[1],
            "drawtext=text='shop\\, inc':expansion=none:fontfile='" + dejavu +
                "':fontcolor=black:fontsize=64:box=1:boxcolor=white@0.6:boxborderw=18:"
                "x=(w-text_w)/2:y=h*0.06:enable=between(t\\,2.30\\,6.50)");
  EXPECT_EQ(filters[2],
            "drawtext=text='first, cue':expansion=none:fontfile='" + dejavu +
                "':fontcolor=#ffcc00:fontsize=54:line_spacing=12:box=1:boxcolor=black@0.7:"
                "boxborderw=16:x=(w-text_w)/2:y=h-text_h-h*0.11:enable=between(t\\,2.15\\,4.85)");
  EXPECT_THAT(filters[3], HasSubstr("drawtext=text='':"));  // a blank cue still draws
  EXPECT_EQ(filters[4],
            "drawtext=text='shop\\, inc':expansion=none:fontfile='" + dejavu +
                "':fontcolor=white:fontsize=72:box=1:boxcolor=black@0.45:boxborderw=22:"
                "x=(w-text_w)/2:y=(h-text_h)/2:enable=between(t\\,14.50\\,16.40)");
}

TEST(BuildOverlays, SiteCaptionWindows) {
  ComposeRequest req;
  const std::tuple<double, double, const char*> cases[] = {
      {2, 3, "between(t\\,2.30\\,5.00)"},
      {0, 10, "between(t\\,0.30\\,4.50)"},
      {0, 1, "between(t\\,0.30\\,1.50)"},
  };
  for (const auto& [intro, duration, window] : cases) {
    auto plan = plan_with(intro, true);
    // Without the title only the caption and the outro filter remain, so the caption comes first.
    plan.title.reset();
    auto filters = build_overlays(plan, duration, {}, req);
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_THAT(filters[0], HasSubstr(std::string("enable=") + window));
  }
}

TEST(BuildOverlays, WrapsAtColumnsOfTheOutputWidth) {
  ComposeRequest req;
  std::string words;
  for (int i = 0; i < 10; ++i) words += "abcdefgh ";
  std::vector<TimedCue> cues{{words, 1, 2}};
  // 1080 wide: 34 subtitle columns (three words a line); 1920 wide: 65 (seven words).
  auto narrow = build_overlays(plan_with(0, false, 1080), 5, cues, req);
  auto wide = build_overlays(plan_with(0, false, 1920), 5, cues, req);
  // Four eight-letter words with their spaces need 35 columns, one past 34. Seven need 62 of the
  // 65, so the eighth word wraps.
  EXPECT_THAT(narrow[0], HasSubstr("'abcdefgh abcdefgh abcdefgh\nabcdefgh"));
  EXPECT_THAT(wide[0], HasSubstr(
      "'abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh\nabcdefgh"));
}

// Soft hyphens are not drawn: a title, a site name and subtitles holding them draw exactly as the
// same texts without them (a browser draws one only where a line breaks at it).
TEST(BuildOverlays, SoftHyphensAreNotDrawn) {
  const std::string shy = "\u00AD";
  const std::pair<std::string, std::string> cases[] = {
      {"W\u00E4rme" + shy + "pumpen" + shy + "steuer" + shy + "ungs" + shy + "software",
       "W\u00E4rmepumpensteuerungssoftware"},
      {"Die neue W\u00E4rme" + shy + "pumpen" + shy + "steuer" + shy + "ungs" + shy +
           "software f\u00FCr Ein" + shy + "fa" + shy + "mi" + shy + "li" + shy + "en" + shy +
           "h\u00E4u" + shy + "ser: 50% g\u00FCns" + shy + "ti" + shy + "ger, it's here",
       "Die neue W\u00E4rmepumpensteuerungssoftware f\u00FCr Einfamilienh\u00E4user: 50% "
       "g\u00FCnstiger, it's here"},
      {shy + "shop" + shy + ", inc" + shy, "shop, inc"},
      {"ge" + shy + "\n" + shy + "teilt", "ge\nteilt"},
      {"\u0627\u0644\u0639\u0631" + shy + "\u0628\u064A\u0629 \u65E5\u672C" + shy + "\u8A9E",
       "\u0627\u0644\u0639\u0631\u0628\u064A\u0629 \u65E5\u672C\u8A9E"},
  };
  ComposeRequest req;
  // Both widths are checked because the wrap column depends on the output width, and a soft hyphen
  // must not move a line break.
  for (const int width : {1080, 1920})
    for (const auto& [written, drawn] : cases) {
      auto overlays = [&](const std::string& text) {
        ScenePlan plan = plan_with(2, true, width);
        plan.title = text;
        plan.site_text = text;
        // The same text fills the title, the site text and two cues; the second cue is doubled so
        // that it is long enough to wrap.
        return build_overlays(plan, 12, {{text, 0.15, 2.85}, {text + " " + text, 3, 6}}, req);
      };
      const auto filters = overlays(written);
      // The whole filter list must equal the one built from the text without soft hyphens, and no
      // filter may keep the soft hyphen's bytes.
      EXPECT_EQ(filters, overlays(drawn)) << drawn;
      for (const auto& filter : filters) EXPECT_THAT(filter, Not(HasSubstr(shy))) << drawn;
    }
}

}  // namespace
}  // namespace lf
