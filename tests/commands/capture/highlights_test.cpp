/*
 * Checks what extract_highlights pulls from a parsed HTML page: prices, ratings, feature list
 * items, calls to action and logo texts. The price token and trimming rules are tested on their
 * own first. Fixed pages then pin each list, including its order, duplicates and size limit. Two
 * reference functions rebuild the price and marker-rating results from a literal page text, formed
 * by joining every element's whole text. Three hundred seeded random pages must give the same
 * lists as those references. A last page nests 5,000 unclosed elements, where that literal text
 * would repeat every word thousands of times.
 */
#include "commands/capture/highlights.h"

#include "platform/unicode_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace lf {
namespace {

using Strings = std::vector<std::string>;

Highlights highlights_of(const std::string& html) {
  return extract_highlights(HtmlDocument::parse(html));
}

// The table accepts a leading currency sign, a per-period suffix such as /mo, /year or per month,
// and "free" with at most one "!". It rejects bare numbers, a trailing currency sign, lone symbols
// and "free" followed by other punctuation or letters.
TEST(Highlights, IsPriceToken) {
  const std::pair<const char*, bool> cases[] = {
      {"29", false},     {"2024", false},  {"9,99\u20AC", false}, {"$29", true},
      {"\u20AC9,99", true}, {"29/mo", true}, {"1/year", true},     {"FREE!", true},
      {"Free", true},    {"free,", false}, {"freeship", false},   {"free!!", false},
      {"\u00A399", true}, {"\u00A5500", true}, {"\u20A910,000", true}, {"\u20B9499", true},
      {"10/month", true}, {"5 per month", true}, {"5 per year", true}, {"9/yr", true},
      {"$", false},      {"/mo", false},   {"", false},           {"x9", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(is_price_token(text), expected) << text;
}

// Trimming strips brackets, asterisks, guillemets and "!", and also a leading ₹ or ₩, but keeps $
// and €. It leaves "-$5-" and digits written in other scripts untouched, and "**" trims to
// nothing.
TEST(Highlights, TrimPriceText) {
  const std::pair<const char*, const char*> cases[] = {
      {"(\u20B9499/mo)", "499/mo"}, {"\u20A910,000", "10,000"}, {"$19.99*", "$19.99"},
      {"free!", "free"},            {"\u00AB\u20AC5\u00BB", "\u20AC5"}, {"**", ""},
      {"\u4E09\u5343\u5186", "\u4E09\u5343\u5186"}, {"-$5-", "-$5-"}, {"\u00B2", "\u00B2"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(trim_price_text(text), expected) << text;
}

// Duplicates are dropped and the rest sorted as bytes, so "$19/mo" < "$29/mo" < "$9/mo". A token
// inside a price element is kept at any length. In plain text the 30-byte
// "$1,299.00/year-billed-annually" is too long, while the 14-byte "$1,299.00/year" passes.
TEST(Highlights, PricesAreTheSmallestThreeDistinctTexts) {
  EXPECT_EQ(highlights_of("<span class=price>$29/mo</span><span class=price>$9/mo</span>"
                          "<span class=price>$19/mo</span><span class=price>$9/mo</span>")
                .prices,
            (Strings{"$19/mo", "$29/mo", "$9/mo"}));
  EXPECT_EQ(highlights_of("<div class=price>$1,299.00/year-billed-annually</div>").prices,
            Strings{"$1,299.00/year-billed-annually"});
  EXPECT_EQ(highlights_of("<p>only $1,299.00/year-billed-annually here</p>").prices, Strings{});
  EXPECT_EQ(highlights_of("<p>only $1,299.00/year here</p>").prices, Strings{"$1,299.00/year"});
  EXPECT_EQ(highlights_of("<div class=price><span>$</span><span>29</span></div>").prices,
            Strings{});
  EXPECT_EQ(highlights_of("<p>Try it free! today, free, freeship</p>").prices, Strings{"free"});
  // "(₹499/mo)" trims to "499/mo", a price, but "₩10,000" trims to "10,000", which is a bare
  // number and no price.
  EXPECT_EQ(highlights_of("<p>Plans (\u20B9499/mo) or \u20A910,000</p>").prices,
            Strings{"499/mo"});
}

// A marker rating takes the first run of digits and dots within ten bytes of a marker. The run
// must be 3 to 5 characters, so "5 stars" gives nothing. A run already inside an earlier entry is
// skipped, so the 4.8 beside the rating element is not repeated. Element ratings come first, and
// the list holds at most two.
TEST(Highlights, Ratings) {
  const std::pair<const char*, Strings> cases[] = {
      {"<p>rated 4.8/5 by 1,024 users</p>", {"4.8 out of 5"}},
      {"<p>5 stars</p>", {}},
      {"<p>RATED 4.5 by critics</p>", {"4.5 out of 5"}},
      {"<span class=rating>4.8</span><p>rated 4.8/5</p>", {"4.8"}},
      {"<p>Reviews say: 4.25 stars, 3.9 \u2605</p><span class=rating>4.8</span>",
       {"4.8", "4.25 out of 5"}},
      {"<p>\u8A55\u4FA1\u2605\u0034.5\u3067\u3059</p>", {"4.5 out of 5"}},
      {"<p>4.7\u2B50</p>", {"4.7 out of 5"}},
      {"<p>12.345678 / 5</p>", {}},  // the first run in the window is too long
      {"<div class=score> 9/10 </div><div class=stars>x</div><div aria-label='user rating'>"
       "Great 4.9</div>", {"9/10", "Great 4.9"}},
  };
  for (const auto& [html, expected] : cases) EXPECT_EQ(highlights_of(html).ratings, expected) << html;
}

TEST(Highlights, RatingMarkerAcrossElementTexts) {
  // Text nodes are joined with a blank, so "/" and "5" in two elements make the marker.
  EXPECT_EQ(highlights_of("<p><b>score 4.6 /</b></p><p>5 and more</p>").ratings,
            Strings{"4.6 out of 5"});
  // Here "/ 5" occurs only where the div's text (ending in '/') meets the text of its first
  // child (starting with "5") in the page text, not in the root element's text.
  EXPECT_EQ(highlights_of("<div><i>5</i> score 4.2 /</div>").ratings, Strings{"4.2 out of 5"});
}

// "Login to continue" appears twice but is listed once. With seven items only the first six are
// kept. The 91-character item is dropped, while " a " plus 87 letters trims to 89 characters and
// stays.
TEST(Highlights, Features) {
  EXPECT_EQ(highlights_of("<ul><li>Sign up for free</li><li>Log in to your account</li>"
                          "<li>Login to continue</li><li>Loyalty points on every order</li>"
                          "<li>Supercalifragilistic</li><li>Fast setup</li><li>Fast  set</li>"
                          "<li>Skip intro now</li><li>Closed captions too</li>"
                          "<li>Login to continue</li></ul>")
                .features,
            (Strings{"Login to continue", "Loyalty points on every order", "Fast setup"}));
  std::string many = "<ul>";
  for (int i = 1; i <= 7; ++i) many += "<li>Feature number " + std::to_string(i) + "</li>";
  const auto features = highlights_of(many + "</ul>").features;
  ASSERT_EQ(features.size(), 6u);
  EXPECT_EQ(features.back(), "Feature number 6");
  const std::string long_item(91, 'a');
  EXPECT_EQ(highlights_of("<li>" + long_item.substr(0, 45) + " " + long_item.substr(0, 45) +
                          "</li><li> a " + long_item.substr(0, 87) + " </li>")
                .features,
            Strings{"a " + long_item.substr(0, 87)});
}

// The 40-character button text is kept and the 41-character one dropped. "Buy\nnow" is dropped,
// yet "Go\rgo" from the character entity stays. " Start " trims to "Start" and appears once, and
// the div with class cta yields nothing.
TEST(Highlights, CallsToAction) {
  const std::string forty(40, 'x');
  EXPECT_EQ(highlights_of("<button>Buy\nnow</button><button>" + forty + "y</button><button>" +
                          forty + "</button><button>Go&#13;go</button><a class=btn> Start </a>"
                          "<a class=cta>Start</a><div class=cta>X</div><a class=button>Six</a>")
                .ctas,
            (Strings{forty, "Go\rgo", "Start", "Six"}));
}

// Images whose alt is empty, blank or missing give nothing, and alt text is trimmed. The image
// outside the header still counts, while the one with class logo-img does not.
TEST(Highlights, Logos) {
  EXPECT_EQ(highlights_of("<header><img alt=''><img alt='   '><img src=x>"
                          "<div class=logo><img alt=' Acme '></div></header>"
                          "<img alt='Acme logo'><img class=logo-img alt='Other'>")
                .logos,
            (Strings{"Acme", "Acme logo"}));
}

TEST(Highlights, EmptyPage) {
  const auto h = highlights_of("");
  EXPECT_TRUE(h.prices.empty() && h.ratings.empty() && h.features.empty() && h.ctas.empty() &&
              h.logos.empty());
}

// The whole text of an element, as the rules define it.
std::string whole_text(const HtmlDocument& doc, HtmlElement e) {
  // WHOLE_TEXT includes the text of all descendants, so an element's text repeats inside each of
  // its ancestors.
  return doc.text_of(e, HtmlDocument::WHOLE_TEXT).text;
}

// The page text built literally, as the rules define it, for comparison on small pages.
Strings reference_prices(const HtmlDocument& doc) {
  Strings list;
  // First pass: every word of a price element's text that is a price token, untrimmed and of any
  // length.
  for (const char* s : {".price", ".pricing", ".price-card", "[data-price]", ".amount", ".cost",
                        ".plan-price"})
    for (HtmlElement e : doc.select(s)) {
      const std::string text = whole_text(doc, e);
      for (auto word : split_words(text))
        if (is_price_token(word)) list.emplace_back(word);
    }
  std::string page;
  // Each element's whole text is joined with a blank, none before index 0. A nested word therefore
  // occurs once per enclosing element, which can join a parent's closing "/" with a child's
  // opening "5".
  for (HtmlElement e : doc.select("*")) page += (e.index == 0 ? "" : " ") + whole_text(doc, e);
  for (auto word : split_words(page)) {
    const auto t = trim_price_text(word);
    // Second pass: trimmed words of 2 to 25 bytes that are price tokens and not already listed.
    if (t.size() >= 2 && t.size() <= 25 && is_price_token(t) &&
        std::find(list.begin(), list.end(), t) == list.end())
      list.emplace_back(t);
  }
  // Sorting before unique leaves each text once, and the first three in byte order are kept.
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  if (list.size() > 3) list.resize(3);
  return list;
}

Strings reference_marker_ratings(const HtmlDocument& doc) {
  std::string page;
  bool first = true;
  for (HtmlElement e : doc.select("*")) {
    if (!first) page += ' ';
    first = false;
    page += whole_text(doc, e);
  }
  const std::string lowered = lower_case(page);
  Strings list;
  // Markers are tried in this fixed order against the lower-cased page, and only the first place
  // each one occurs is used.
  for (std::string marker : {"/5", "/ 5", "stars", "\u2605", "\u2B50", "rated"}) {
    const auto at = lowered.find(marker);
    if (at == std::string::npos) continue;
    // Offsets are in bytes. For "rated 4.8/5", "/5" sits at 9, so the window runs from 0 to 21,
    // capped at the text's size, and its first run is "4.8".
    const std::size_t from = at >= 10 ? at - 10 : 0;
    const std::size_t to = std::min(lowered.size(), at + marker.size() + 10);
    const std::string window = lowered.substr(from, to - from);
    const auto start = window.find_first_of("0123456789.");
    if (start == std::string::npos) continue;
    auto end = window.find_first_not_of("0123456789.", start);
    const std::string run = window.substr(start, end == std::string::npos ? end : end - start);
    if (run.size() < 3 || run.size() > 5) continue;
    // The containment check also catches a run found again by a later marker near the same place.
    if (std::none_of(list.begin(), list.end(), [&](auto& r) { return r.find(run) != r.npos; }))
      list.push_back(run + " out of 5");
  }
  if (list.size() > 2) list.resize(2);
  return list;
}

TEST(Highlights, SameAnswersAsTheLiteralPageTextOnRandomPages) {
  const char* pieces[] = {"4.5", "/", "5", "/ 5", "stars", "RATED", "\u2605", "$9/mo", "$19",
                          "free!", "(\u20B9499/mo)", "\u8A55\u4FA1", "x", "12.5", "3.75/", " ",
                          "\u03A3", "29/mo", "FREE", "ok 1.0"};
  const char* tags[] = {"div", "span", "p", "b", "section"};
  // A fixed seed makes the 300 pages the same on every run.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string html = "<body>";
    int open = 0;
    for (int step = 0; step < 40; ++step) {
      const int action = static_cast<int>(random() % 4);
      if (action == 0) {
        html += std::string("<") + tags[random() % 5] + (random() % 3 == 0 ? " class=price>" : ">");
        ++open;
      } else if (action == 1 && open > 0) {
        html += "</x>";  // unmatched end tags are ignored; nesting just keeps growing
        // These stray end tags close at most the innermost of the open elements.
        html += "</div></span></b>";
        --open;
      } else {
        html += pieces[random() % (sizeof pieces / sizeof *pieces)];
        if (random() % 2) html += " ";
      }
    }
    const auto doc = HtmlDocument::parse(html);
    const auto h = extract_highlights(doc);
    EXPECT_EQ(h.prices, reference_prices(doc)) << html;
    EXPECT_EQ(h.ratings, reference_marker_ratings(doc)) << html;
  }
}

TEST(Highlights, DeeplyNestedPageStaysSmall) {
  // The literal page text of this page would hold each word about 2,500 times over.
  std::string html = "<body><p>rated 4.7</p>";
  // No element is closed, so each price element contains all the later ones.
  for (int i = 0; i < 5000; ++i) html += "<div class=price>item " + std::to_string(i) + " $" + std::to_string(i) + "/mo";
  html += "<li>Deep list item here</li><button>Go now</button>";
  const auto h = highlights_of(html);
  // '/' sorts before '0', so "$1/mo" comes before "$10/mo" and the three smallest are these.
  EXPECT_EQ(h.prices, (Strings{"$0/mo", "$1/mo", "$10/mo"}));
  EXPECT_EQ(h.ratings, Strings{"4.7 out of 5"});
  EXPECT_EQ(h.features, Strings{"Deep list item here"});
  EXPECT_EQ(h.ctas, Strings{"Go now"});
}

}  // namespace
}  // namespace lf
