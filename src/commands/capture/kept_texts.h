// Texts kept so far, asked whether a new text lies inside one of them or holds one, in time that
// grows with the new text alone (not with the kept texts): the paragraph scan asks it of every
// paragraph of a page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

// The substrings of one text, as a suffix automaton: whether a piece occurs in the text is
// answered in steps of the piece's length. Built in steps of the text's length.
class SubstringIndex {
 public:
  explicit SubstringIndex(std::string_view text);
  bool holds(std::string_view piece) const;

 private:
  static constexpr std::uint32_t NONE = UINT32_MAX;
  struct State {
    std::uint32_t length;
    std::uint32_t link;        // NONE for the first state
    std::uint32_t first_edge;  // NONE when it has none
  };
  struct Edge {
    std::uint32_t target;
    std::uint32_t next;
    unsigned char byte;
  };
  std::uint32_t target(std::uint32_t state, unsigned char byte) const;
  void set_target(std::uint32_t state, unsigned char byte, std::uint32_t to);
  void extend(unsigned char byte);

  std::vector<State> states_;
  std::vector<Edge> edges_;
  std::uint32_t last_ = 0;
  std::size_t text_size_ = 0;
};

// One text and what finds it inside others in one pass over them (Knuth–Morris–Pratt).
class TextSearch {
 public:
  explicit TextSearch(std::string_view text);
  bool found_in(std::string_view haystack) const;

 private:
  std::string_view text_;
  std::vector<std::uint32_t> border_;  // the longest proper border of each prefix
};

class KeptTexts {
 public:
  // Whether a kept text holds `text` or `text` holds a kept text (an equal text does both).
  bool overlaps(std::string_view text) const;
  void keep(std::string text);
  std::size_t size() const { return kept_.size(); }
  // The kept texts, in the order kept.
  std::vector<std::string> take();

 private:
  struct Kept {
    std::string text;
    SubstringIndex substrings;
    TextSearch search;
  };
  // Each kept text stays where it was built: the indexes point into it.
  std::vector<std::unique_ptr<Kept>> kept_;
};

}  // namespace lf
