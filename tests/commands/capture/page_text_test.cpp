#include "commands/capture/page_text.h"

#include "platform/text_units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace lf {
namespace {

using Strings = std::vector<std::string>;

PageContent content_of(const std::string& html) {
  return extract_page_content(HtmlDocument::parse(html));
}

TEST(PageText, TitleDescriptionAndHeadings) {
  const auto page = content_of(
      "<head><title> My  Site </title><meta name='description' content='  About us  '>"
      "<meta name='description' content='second'></head>"
      "<body><h1>Main <em>heading</em></h1><h1>Other</h1>"
      "<h2>\n First\n</h2><h2><img src=x></h2><h2>Third</h2></body>");
  EXPECT_EQ(page.title, " My  Site ");
  EXPECT_EQ(page.description, "  About us  ");
  EXPECT_EQ(page.h1, "Main  heading");
  EXPECT_EQ(page.h2s, (Strings{"\n First\n", "", "Third"}));
}

TEST(PageText, MissingTextsAreEmpty) {
  const auto page = content_of("<body><p>short</p></body>");
  EXPECT_EQ(page.title, "");
  EXPECT_EQ(page.description, "");
  EXPECT_EQ(page.h1, "");
  EXPECT_TRUE(page.h2s.empty());
  EXPECT_TRUE(page.paragraphs.empty());
  EXPECT_TRUE(page.brand_colors.empty());
}

TEST(PageText, DescriptionComesFromTheFirstMatchOnly) {
  EXPECT_EQ(content_of("<meta name='description'><meta name='description' content=x>").description,
            "");
  EXPECT_EQ(content_of("<meta name='Description' content=x>").description, "");
  EXPECT_EQ(content_of("<meta name='description' content='Fish &amp; chips'>").description,
            "Fish & chips");
}

TEST(PageText, TitleIsTheFirstTitleElementAnywhere) {
  EXPECT_EQ(content_of("<body><svg><title>Icon</title></svg></body>").title, "Icon");
}

TEST(PageText, ParagraphLengthsAreBytes) {
  const std::string twenty(20, 'a');
  const auto page = content_of("<p>  " + twenty + "  </p><p>" + twenty + "b</p>"
                               "<p>\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D</p>"
                               "<p>\u4E03\u516B\u4E5D\u5341\u767E\u5343\u4E07</p>"
                               "<p>Two  blanks <b>inside</b> here</p>");
  EXPECT_EQ(page.paragraphs, (Strings{twenty + "b", "\u4E03\u516B\u4E5D\u5341\u767E\u5343\u4E07",
                                      "Two  blanks  inside  here"}));
}

TEST(PageText, ParagraphThatContainsOrIsContainedInAnEarlierOneIsDropped) {
  EXPECT_EQ(content_of("<p>The quick brown fox jumps</p><p>The quick brown fox jumps high</p>")
                .paragraphs,
            Strings{"The quick brown fox jumps"});
  EXPECT_EQ(content_of("<p>The quick brown fox jumps high</p><p>The quick brown fox jumps</p>"
                       "<article><p>The quick brown fox jumps high</p></article>")
                .paragraphs,
            Strings{"The quick brown fox jumps high"});
}

TEST(PageText, AtMostFifteenParagraphs) {
  std::string html;
  for (int i = 1; i <= 16; ++i)
    html += "<section><p>Paragraph number " + std::to_string(i) + " is long enough</p></section>";
  const auto paragraphs = content_of(html).paragraphs;
  ASSERT_EQ(paragraphs.size(), 15u);
  EXPECT_EQ(paragraphs.front(), "Paragraph number 1 is long enough");
  EXPECT_EQ(paragraphs.back(), "Paragraph number 15 is long enough");
}

TEST(PageText, HighlightsAndColoursComeFromTheSameDocument) {
  const auto page = content_of(
      "<meta name='theme-color' content='#6366f1'><span class=price>$9/mo</span>"
      "<li>Unlimited projects forever</li><button>Start free</button>");
  EXPECT_EQ(page.brand_colors, Strings{"#6366f1"});
  EXPECT_EQ(page.highlights.prices, (Strings{"$9/mo", "free"}));  // "free" from the button
  EXPECT_EQ(page.highlights.features, Strings{"Unlimited projects forever"});
  EXPECT_EQ(page.highlights.ctas, Strings{"Start free"});
}

TEST(PageText, DeeplyNestedPage) {
  std::string html = "<title>Deep</title><body>";
  for (int i = 0; i < 5000; ++i) html += "<div class=content-box>level";
  html += "<p>The innermost paragraph of the page</p>";
  const auto page = content_of(html);
  EXPECT_EQ(page.title, "Deep");
  EXPECT_EQ(page.paragraphs, Strings{"The innermost paragraph of the page"});
}

// The text of an element that nests holds the text of every level below it. Each page here blows
// one such text up (a heading, a paragraph, a list item or button of blanks, a style sheet in an
// SVG): its texts stay within their bounds, end on whole characters, and a cut is logged once.
// Texts of blanks alone are never read (a trimmed read starts and ends where the text does), so
// nothing of them is cut and nothing is logged.
TEST(PageText, NestedTextsAreBoundedAndTheCutIsLogged) {
  auto nested = [](const std::string& start, const std::string& level, int levels) {
    std::string html = "<body>" + start;
    for (int i = 0; i < levels; ++i) {
      std::string piece = level;
      if (const auto n = piece.find("{n}"); n != std::string::npos)
        piece.replace(n, 3, std::to_string(i));
      html += piece;
    }
    return html;
  };
  const std::string tokyo = " \u6771\u4EAC ";
  const struct {
    const char* name;
    std::string html;
    std::size_t cut_lines = 1;
  } cases[] = {
      {"titles in an SVG", nested("<svg>", "<title>level {n}" + tokyo, 4000)},
      {"main headings", nested("", "<div><h1>level {n}" + tokyo, 4000)},
      {"headings", nested("", "<div><h2>level {n}" + tokyo, 2000)},
      {"description", "<meta name=description content='" + std::string(40000, 'x') + "'>"},
      {"paragraphs", nested("", "<p>level {n}" + tokyo + "<object>", 4000)},
      {"repeated paragraphs", nested("", "<p>the same words again <object>", 4000)},
      {"blank paragraphs", nested("", "<p> \n <object>", 6000), 0},
      {"blank list items", nested("", "<ul><li> \n ", 6000), 0},
      {"blank buttons", nested("", "<div class=btn> \n ", 6000), 0},
      {"blank ratings", nested("", "<div class=rating> \n ", 6000), 0},
      {"style sheets in an SVG", nested("<svg>", "<style>level {n} ", 3000)},
  };
  constexpr std::size_t text_bound = 32 << 10;
  constexpr std::size_t headings_bound = 256 << 10;
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    const PageContent page = content_of(c.html);
    const std::string log = testing::internal::GetCapturedStderr();

    std::vector<std::string> texts = {page.title, page.description, page.h1};
    texts.insert(texts.end(), page.h2s.begin(), page.h2s.end());
    texts.insert(texts.end(), page.paragraphs.begin(), page.paragraphs.end());
    std::size_t headings = 0;
    for (const auto& h2 : page.h2s) headings += h2.size() + 1;
    EXPECT_LE(headings, headings_bound) << c.name;
    std::size_t longest = 0;
    bool whole_characters = true;
    for (const auto& text : texts) {
      longest = std::max(longest, text.size());
      whole_characters = whole_characters && is_valid_utf8(text);
    }
    EXPECT_LE(longest, text_bound) << c.name;
    EXPECT_TRUE(whole_characters) << c.name;
    std::size_t cut_lines = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("[crawl] page text cut")) ++cut_lines;
    EXPECT_EQ(cut_lines, c.cut_lines) << c.name << ": " << log;
  }
}

// The bound on what a scan reads grows with the page: a large page whose texts do not nest is
// read whole, so the fields found after a long run of other elements are still found and nothing
// is logged as cut. A 42 MB page of 370,000 plain list entries (each too long to be a feature)
// after a heading, a paragraph and a call to action; a 21 MB page whose one sheet holds a 20 MB
// font before it asks for the dark scheme.
TEST(PageText, FieldsOfALargeFlatPageAreAllRead) {
  const std::string sheet =
      "<style>:root{color-scheme:dark}body{color:#e5e7eb;background:#111827}a{color:#818cf8}"
      "</style>";
  std::string list = "<html><head>" + sheet + "</head><body><h1>A long flat list</h1>"
                     "<p>Every entry of the list below is plain text, one line each.</p>"
                     "<a class=btn href=/join>Join now</a><ul>";
  list.reserve(43u << 20);
  for (int i = 0; i < 370000; ++i)
    list += "<li>Entry " + std::to_string(i) +
            " of the list, a plain line of text that is far too long to be read as a feature of "
            "the page</li>\n";
  list += "</ul></body></html>";

  std::string font = "<html><head><style>@font-face{font-family:Brand;src:url(data:font/woff2;"
                     "base64,";
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  font.reserve(21u << 20);
  for (std::size_t i = 0; i < (20u << 20); ++i) font += letters[(i * 7919 + i / 64) % 64];
  font += ")}:root{color-scheme:dark}body{color:#f9fafb}</style></head><body>"
          "<h1>A page with its own font</h1><a class=btn href=/join>Join now</a></body></html>";

  const struct {
    const char* name;
    const std::string& html;
    Strings colors;
  } cases[] = {
      {"flat list", list, {"#e5e7eb", "#111827", "#818cf8"}},
      {"font sheet", font, {"#f9fafb"}},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    const PageContent page = content_of(c.html);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(page.highlights.ctas, Strings{"Join now"}) << c.name;
    EXPECT_EQ(page.brand_colors, c.colors) << c.name;
    EXPECT_EQ(page.color_scheme, ColorScheme::dark) << c.name;
    EXPECT_EQ(log.find("page text cut"), std::string::npos) << c.name << ": " << log;
  }
}

// A paragraph is compared with the kept ones as a whole text, whatever their lengths: many short
// paragraphs that each lie in a kept one are all dropped, and one that holds a kept one too.
TEST(PageText, ParagraphsInsideLongKeptOnesAreDropped) {
  std::string html;
  Strings kept;
  for (char letter = 'b'; letter < 'b' + 13; ++letter) {
    kept.push_back(std::string(1, letter) + std::string(3000, 'a'));
    html += "<p>" + kept.back() + "</p>";
  }
  kept.push_back(std::string(20, 'a') + "zQQ");
  html += "<p>" + kept.back() + "</p>";
  for (int i = 0; i < 2000; ++i) html += "<p>" + std::string(20, 'a') + "z</p>";
  html += "<p>x" + std::string(20, 'a') + "zQQx</p><p>The last paragraph of the page</p>";
  kept.push_back("The last paragraph of the page");
  EXPECT_EQ(content_of(html).paragraphs, kept);
}

}  // namespace
}  // namespace lf
