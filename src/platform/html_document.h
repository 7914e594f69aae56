// A parsed HTML document (modest: myhtml + mycss + finder) with CSS selector queries.
// The parser follows the standard HTML parsing rules, so parsing never fails.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lf {

// An element of an HtmlDocument: its position among the document's elements in document
// order (0 is the root element).
struct HtmlElement {
  std::size_t index = 0;
  friend bool operator==(HtmlElement, HtmlElement) = default;
};

// The text nodes below an element: a run [first, end) of the document's text nodes.
struct TextNodeRange {
  std::size_t first = 0;
  std::size_t end = 0;
};

// A text read of an element, up to a bound: `cut` when the element's text goes on past it.
struct BoundedText {
  std::string text;
  bool cut = false;
};

class HtmlDocument {
 public:
  // Parses UTF-8 HTML, within the work budget of html_tree_builder.h. Throws Failure when the
  // parser cannot be set up, std::bad_alloc when memory runs out while the tree is built.
  static HtmlDocument parse(std::string_view html);

  HtmlDocument(HtmlDocument&&) noexcept;
  HtmlDocument& operator=(HtmlDocument&&) noexcept;
  ~HtmlDocument();

  // The elements matching a CSS selector, each once, in document order; empty when the
  // selector does not compile.
  std::vector<HtmlElement> select(std::string_view selector) const;
  // The first element matching `selector` in document order.
  std::optional<HtmlElement> first(std::string_view selector) const;
  // The specificity (ids; classes, attributes and pseudo-classes; types) of the most specific
  // selector of the list that the root element matches; none when none does or the list does
  // not compile. Only the root is tested: the cost does not grow with the document.
  std::optional<std::array<unsigned, 3>> root_match(std::string_view selectors) const;

  // What the reads of element texts below hand out in one scan of the page (from one
  // start_text_scan to the next): TEXT_READ_FLOOR and TEXT_READS_PER_BYTE bytes for each byte of
  // the page's text. Every text node lies inside each element above it, so on a deeply nested
  // page the texts of all its elements together grow with the square of its depth; a scan that
  // reads each element's text once per selector (seven at most) stays below it on any page whose
  // texts do not nest. Once it is spent, reads give what they had read, cut.
  static constexpr std::size_t TEXT_READ_FLOOR = std::size_t{4} << 20;
  static constexpr std::size_t TEXT_READS_PER_BYTE = 8;
  std::size_t text_read_allowance() const;
  // Gives the reads that follow a whole allowance: each scan of the page starts one, so that what
  // one scan reads never leaves another without.
  void start_text_scan() const;
  // A bound that only the read budget sets.
  static constexpr std::size_t WHOLE_TEXT = static_cast<std::size_t>(-1);

  // The text of an element: every text node below it (script and style contents included,
  // comments excluded), in document order, joined with one space. At most `max_bytes` of it,
  // cut at the end of a whole grapheme cluster; it costs what it reads, not what the element
  // holds.
  BoundedText text_of(HtmlElement element, std::size_t max_bytes) const;
  // The same text without White_Space at both ends, at most `max_bytes` of it (cut as above,
  // then trimmed again at its end). The white space around it is not read: the cost is that of
  // the text kept, however many blanks surround it.
  BoundedText trimmed_text_of(HtmlElement element, std::size_t max_bytes) const;
  // Whether some read stopped because the read budget was spent.
  bool text_reads_cut() const;
  // The value of an attribute by (lower-case) name, entities decoded; nullopt when absent.
  std::optional<std::string> attribute(HtmlElement element, std::string_view name) const;
  // Every attribute of an element as (lower-case name, value), in the order the element has them.
  std::vector<std::pair<std::string, std::string>> attributes(HtmlElement element) const;

  // All elements in document order, starting with the root element.
  std::size_t element_count() const;
  // All text nodes below the root element, in document order.
  const std::vector<std::string_view>& text_nodes() const;
  // The text nodes below `element`.
  TextNodeRange text_range(HtmlElement element) const;

 private:
  struct State;
  explicit HtmlDocument(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace lf
