/*
 * Keeps texts and tells whether a new text lies inside a kept one or holds one. For each kept text
 * it builds two indexes. A suffix automaton (`SubstringIndex`) answers "is the new text inside it"
 * by walking the new text's bytes. A failure table (`TextSearch`) answers "does the new text hold
 * it" in one pass over the new text. `KeptTexts` owns each text on the heap next to its two
 * indexes, so the view held by `TextSearch` stays valid. `take` then moves the texts out and
 * empties the set.
 */
#include "commands/capture/kept_texts.h"

namespace lf {

SubstringIndex::SubstringIndex(std::string_view text) : text_size_(text.size()) {
  // A suffix automaton of n bytes has at most 2n states and 3n edges.
  states_.reserve(2 * text.size() + 1);
  edges_.reserve(3 * text.size());
  // State 0 is the root (the empty string): length 0, no suffix link, no edges yet.
  states_.push_back({0, NONE, NONE});
  for (const char c : text) extend(static_cast<unsigned char>(c));
}

// Edges form a singly linked list per state, so a lookup scans at most one edge per distinct byte
// leaving that state.
std::uint32_t SubstringIndex::target(std::uint32_t state, unsigned char byte) const {
  for (std::uint32_t e = states_[state].first_edge; e != NONE; e = edges_[e].next)
    if (edges_[e].byte == byte) return edges_[e].target;
  return NONE;
}

// Overwrites an existing edge for `byte`, or prepends a new one to the state's list.
void SubstringIndex::set_target(std::uint32_t state, unsigned char byte, std::uint32_t to) {
  for (std::uint32_t e = states_[state].first_edge; e != NONE; e = edges_[e].next)
    if (edges_[e].byte == byte) {
      edges_[e].target = to;
      return;
    }
  edges_.push_back({to, states_[state].first_edge, byte});
  states_[state].first_edge = static_cast<std::uint32_t>(edges_.size() - 1);
}

void SubstringIndex::extend(unsigned char byte) {
  const auto current = static_cast<std::uint32_t>(states_.size());
  // The new state's link defaults to the root; it keeps that link when the walk below runs off the
  // chain.
  states_.push_back({states_[last_].length + 1, 0, NONE});
  std::uint32_t p = last_;
  while (p != NONE && target(p, byte) == NONE) {
    set_target(p, byte, current);
    p = states_[p].link;
  }
  if (p != NONE) {
    const std::uint32_t q = target(p, byte);
    // The edge to q is solid (q's longest string is p's plus one byte), so q itself can be the
    // suffix link.
    if (states_[p].length + 1 == states_[q].length) {
      states_[current].link = q;
    } else {
      // Otherwise q also stands for longer strings: a clone takes the shorter ones, copying q's
      // edges, and the chain's edges to q are moved to the clone.
      const auto clone = static_cast<std::uint32_t>(states_.size());
      states_.push_back({states_[p].length + 1, states_[q].link, NONE});
      for (std::uint32_t e = states_[q].first_edge; e != NONE; e = edges_[e].next)
        set_target(clone, edges_[e].byte, edges_[e].target);
      while (p != NONE && target(p, byte) == q) {
        set_target(p, byte, clone);
        p = states_[p].link;
      }
      states_[q].link = clone;
      states_[current].link = clone;
    }
  }
  last_ = current;
}

bool SubstringIndex::holds(std::string_view piece) const {
  // A piece longer than the text cannot occur. The empty piece ends at the root and counts as
  // held.
  if (piece.size() > text_size_) return false;
  std::uint32_t state = 0;
  for (const char c : piece) {
    state = target(state, static_cast<unsigned char>(c));
    if (state == NONE) return false;
  }
  return true;
}

// border_[i] is the longest proper border of text[0..i]; for "abab" it is 0, 0, 1, 2.
TextSearch::TextSearch(std::string_view text) : text_(text), border_(text.size(), 0) {
  std::uint32_t k = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    while (k > 0 && text[i] != text[k]) k = border_[k - 1];
    if (text[i] == text[k]) ++k;
    border_[i] = k;
  }
}

bool TextSearch::found_in(std::string_view haystack) const {
  // The empty text occurs in every haystack.
  if (text_.empty()) return true;
  std::size_t k = 0;
  for (const char c : haystack) {
    while (k > 0 && c != text_[k]) k = border_[k - 1];
    if (c == text_[k] && ++k == text_.size()) return true;
  }
  return false;
}

bool KeptTexts::overlaps(std::string_view text) const {
  for (const auto& kept : kept_)
    if (kept->substrings.holds(text) || kept->search.found_in(text)) return true;
  return false;
}

void KeptTexts::keep(std::string text) {
  // The indexes are rebuilt once the text sits at its final heap address, because `TextSearch`
  // keeps a view into it.
  auto kept = std::make_unique<Kept>(Kept{std::move(text), SubstringIndex({}), TextSearch({})});
  kept->substrings = SubstringIndex(kept->text);
  kept->search = TextSearch(kept->text);
  kept_.push_back(std::move(kept));
}

std::vector<std::string> KeptTexts::take() {
  std::vector<std::string> texts;
  texts.reserve(kept_.size());
  for (auto& kept : kept_) texts.push_back(std::move(kept->text));
  kept_.clear();
  return texts;
}

}  // namespace lf
