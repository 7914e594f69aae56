#include "commands/capture/page_text.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lf
