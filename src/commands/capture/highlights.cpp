#include "commands/capture/highlights.h"

#include "platform/unicode_text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lf {

namespace {

constexpr std::size_t MAX_PRICES = 3;
constexpr std::size_t MAX_RATINGS = 2;
constexpr std::size_t MAX_FEATURES = 6;
constexpr std::size_t MAX_CTAS = 4;
constexpr std::size_t MAX_LOGOS = 2;

constexpr const char* PRICE_SELECTORS[] = {".price", ".pricing", ".price-card", "[data-price]",
                                           ".amount", ".cost",   ".plan-price"};
constexpr const char* RATING_SELECTORS[] = {".rating", ".score", ".stars", ".review-score",
                                            "[aria-label*='rating']"};
constexpr const char* CTA_SELECTORS[] = {"button", "a.btn", "a.cta", "a[role='button']",
                                         ".btn",   ".cta",  "a.button"};
constexpr const char* LOGO_SELECTORS[] = {"header img", "nav img", ".logo img",
                                          "img[alt*='logo']", "img[class*='logo']"};

constexpr std::string_view RATING_MARKERS[] = {"/5", "/ 5", "stars", "\u2605", "\u2B50", "rated"};
constexpr std::size_t RATING_WINDOW = 10;  // bytes on each side of a marker

constexpr std::string_view FEATURE_OPENINGS_SKIPPED[] = {"sign", "log in", "skip", "close"};
constexpr std::string_view CURRENCY_SIGNS[] = {"$", "\u00A5", "\u00A3", "\u20AC", "\u20A9",
                                               "\u20B9"};
constexpr std::string_view PERIOD_MARKS[] = {"/mo", "/yr", "per month", "per year"};

bool contains(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

bool is_free_word(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return lowered == "free" || lowered == "free!";
}

// The element's text, trimmed, when that is at most `limit` bytes long; nullopt when longer.
// Only up to `limit` bytes are ever kept, however large the element.
std::optional<std::string> trimmed_text_within(const HtmlDocument& document, HtmlElement element,
                                               std::size_t limit) {
  BoundedText text = document.trimmed_text_of(element, limit);
  if (text.cut) return std::nullopt;
  return std::move(text.text);
}

// The page text: the text of every element in document order, joined with one space. Each text
// node occurs in it once per element it lies in, so on a deep page it grows with the square of
// the depth. It is therefore never built: every element's text is a run of the root element's
// text (which comes first), so the words of the page text bring nothing new after the root's
// words, and a marker is looked up in the root's text and, where it holds a blank, across the
// joins between element texts. Bytes of the page text are read through the element runs.
class PageText {
 public:
  explicit PageText(const HtmlDocument& document) : document_(document) {
    const auto& nodes = document.text_nodes();
    node_start_.reserve(nodes.size());
    node_end_.reserve(nodes.size());
    segments_.reserve(document.element_count());
    for (std::size_t n = 0; n < nodes.size(); ++n) {
      if (n != 0) lowered_.push_back(' ');
      node_start_.push_back(lowered_.size());
      lowered_ += lower_case(nodes[n]);
      node_end_.push_back(lowered_.size());
    }
    std::uint64_t offset = 0;
    for (std::size_t e = 0; e < document.element_count(); ++e) {
      const TextNodeRange range = document.text_range(HtmlElement{e});
      Segment segment{0, 0, offset};
      if (range.end > range.first) {
        segment.start = node_start_[range.first];
        segment.length = node_end_[range.end - 1] - segment.start;
      }
      segments_.push_back(segment);
      offset += segment.length + 1;
    }
    size_ = offset == 0 ? 0 : offset - 1;
  }

  // The words of the page text that can matter: those of the root element's text, in order.
  template <class F>
  void for_each_word(F&& visit) const {
    for (std::string_view node : document_.text_nodes())
      for (std::string_view word : split_words(node)) visit(word);
  }

  std::uint64_t size() const { return size_; }

  // The byte at `position` of the lower-cased page text.
  char lowered_at(std::uint64_t position) const {
    auto it = std::upper_bound(segments_.begin(), segments_.end(), position,
                               [](std::uint64_t p, const Segment& s) { return p < s.offset; });
    const Segment& segment = *std::prev(it);
    const std::uint64_t inside = position - segment.offset;
    return inside < segment.length ? lowered_[segment.start + inside] : ' ';
  }

  // The first position of `marker` in the lower-cased page text.
  std::optional<std::uint64_t> find_lowered(std::string_view marker) const {
    if (const std::size_t at = lowered_.find(marker); at != std::string::npos) return at;
    if (marker.find(' ') == std::string_view::npos) return std::nullopt;
    // Not inside any element's text: the match must put one of its blanks on a join.
    std::optional<std::uint64_t> best;
    for (std::size_t k = 0; k + 1 < segments_.size(); ++k) {
      const std::uint64_t join = segments_[k].offset + segments_[k].length;
      if (best && join > *best + marker.size()) break;
      for (std::size_t s = 0; s < marker.size(); ++s) {
        if (marker[s] != ' ' || join < s) continue;
        const std::uint64_t start = join - s;
        if (start + marker.size() > size_ || (best && start >= *best)) continue;
        bool match = true;
        for (std::size_t i = 0; match && i < marker.size(); ++i)
          match = lowered_at(start + i) == marker[i];
        if (match) best = start;
      }
    }
    return best;
  }

 private:
  struct Segment {
    std::size_t start;      // in lowered_
    std::size_t length;
    std::uint64_t offset;   // in the page text
  };
  const HtmlDocument& document_;
  std::string lowered_;  // the root element's text, lower-cased node by node
  std::vector<std::size_t> node_start_;
  std::vector<std::size_t> node_end_;
  std::vector<Segment> segments_;  // one per element, in document order
  std::uint64_t size_ = 0;
};

std::vector<std::string> find_prices(const HtmlDocument& document, const PageText& page) {
  // Only the distinct texts matter (the list is sorted, deduplicated and cut to the smallest
  // three), so each text node below the price elements is read once.
  std::set<std::string> prices;
  std::vector<TextNodeRange> runs;
  for (const char* selector : PRICE_SELECTORS)
    for (HtmlElement element : document.select(selector))
      runs.push_back(document.text_range(element));
  std::sort(runs.begin(), runs.end(), [](auto a, auto b) { return a.first < b.first; });
  std::size_t read_up_to = 0;
  for (const TextNodeRange& run : runs) {
    for (std::size_t n = std::max(run.first, read_up_to); n < run.end; ++n)
      for (std::string_view word : split_words(document.text_nodes()[n]))
        if (is_price_token(word)) prices.emplace(word);
    read_up_to = std::max(read_up_to, run.end);
  }
  page.for_each_word([&](std::string_view word) {
    const std::string_view trimmed = trim_price_text(word);
    if (trimmed.size() >= 2 && trimmed.size() <= 25 && is_price_token(trimmed))
      prices.emplace(trimmed);
  });
  std::vector<std::string> smallest;
  for (const std::string& price : prices) {
    if (smallest.size() == MAX_PRICES) break;
    smallest.push_back(price);
  }
  return smallest;
}

std::vector<std::string> find_ratings(const HtmlDocument& document, const PageText& page) {
  document.start_text_scan();
  // Entries are only ever appended and the first two are kept, so the scan ends once it holds
  // two: the marker texts come after the selector texts.
  std::vector<std::string> ratings;
  for (const char* selector : RATING_SELECTORS)
    for (HtmlElement element : document.select(selector)) {
      if (ratings.size() == MAX_RATINGS) return ratings;
      const auto text = trimmed_text_within(document, element, 19);
      if (text && text->size() >= 2 && !contains(ratings, *text)) ratings.push_back(*text);
    }
  for (std::string_view marker : RATING_MARKERS) {
    if (ratings.size() == MAX_RATINGS) return ratings;
    const auto at = page.find_lowered(marker);
    if (!at) continue;
    // Only ASCII digits and full stops are collected, so a window edge inside a multi-byte
    // character reads the same as one moved outward to take it whole.
    const std::uint64_t from = *at >= RATING_WINDOW ? *at - RATING_WINDOW : 0;
    const std::uint64_t to = std::min(page.size(), *at + marker.size() + RATING_WINDOW);
    auto is_run_char = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
    std::string run;
    std::uint64_t i = from;
    while (i < to && !is_run_char(page.lowered_at(i))) ++i;
    for (; i < to; ++i) {
      const char c = page.lowered_at(i);
      if (!is_run_char(c)) break;
      run.push_back(c);
    }
    if (run.size() < 3 || run.size() > 5) continue;
    const bool known = std::any_of(ratings.begin(), ratings.end(), [&](const std::string& r) {
      return r.find(run) != std::string::npos;
    });
    if (!known) ratings.push_back(run + " out of 5");
  }
  return ratings;
}

std::vector<std::string> find_features(const HtmlDocument& document) {
  document.start_text_scan();
  std::vector<std::string> features;
  for (HtmlElement element : document.select("li")) {
    const auto text = trimmed_text_within(document, element, 90);
    if (!text || text->size() < 10) continue;
    if (split_words(*text).size() < 2) continue;
    const std::string lowered = lower_case(*text);
    if (std::any_of(std::begin(FEATURE_OPENINGS_SKIPPED), std::end(FEATURE_OPENINGS_SKIPPED),
                    [&](std::string_view opening) { return lowered.starts_with(opening); }))
      continue;
    if (contains(features, *text)) continue;
    features.push_back(*text);
    if (features.size() == MAX_FEATURES) break;
  }
  return features;
}

std::vector<std::string> find_ctas(const HtmlDocument& document) {
  document.start_text_scan();
  std::vector<std::string> ctas;
  for (const char* selector : CTA_SELECTORS)
    for (HtmlElement element : document.select(selector)) {
      if (ctas.size() == MAX_CTAS) return ctas;  // later entries would be cut off
      const auto text = trimmed_text_within(document, element, 40);
      if (!text || text->size() < 2 || text->find('\n') != std::string::npos) continue;
      if (!contains(ctas, *text)) ctas.push_back(*text);
    }
  return ctas;
}

std::vector<std::string> find_logos(const HtmlDocument& document) {
  std::vector<std::string> logos;
  for (const char* selector : LOGO_SELECTORS)
    for (HtmlElement element : document.select(selector)) {
      if (logos.size() == MAX_LOGOS) return logos;
      const auto alt = document.attribute(element, "alt");
      if (!alt) continue;
      const std::string_view text = trim_white_space(*alt);
      if (text.empty() || text.size() > 40 || contains(logos, text)) continue;
      logos.emplace_back(text);
    }
  return logos;
}

}  // namespace

bool is_price_token(std::string_view text) {
  const bool free = is_free_word(text);
  const bool has_digit =
      std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!has_digit && !free) return false;
  for (std::string_view mark : PERIOD_MARKS)
    if (text.find(mark) != std::string_view::npos) return true;
  if (free || text.find("/year") != std::string_view::npos) return true;
  return std::any_of(std::begin(CURRENCY_SIGNS), std::end(CURRENCY_SIGNS),
                     [&](std::string_view sign) { return text.starts_with(sign); });
}

std::string_view trim_price_text(std::string_view text) {
  auto kept = [](char32_t c) {
    switch (c) {
      case U'$': case U',': case U'-': case U'.': case U'/':
      case U'\u00A3': case U'\u00A5': case U'\u20AC':
        return true;
      default:
        return is_alphanumeric(c);
    }
  };
  return trim_chars(text, [&](char32_t c) { return !kept(c); });
}

Highlights extract_highlights(const HtmlDocument& document) {
  Highlights highlights;
  const PageText page(document);
  highlights.prices = find_prices(document, page);
  highlights.ratings = find_ratings(document, page);
  highlights.features = find_features(document);
  highlights.ctas = find_ctas(document);
  highlights.logos = find_logos(document);
  return highlights;
}

}  // namespace lf
