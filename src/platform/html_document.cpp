#include "platform/html_document.h"

#include "platform/failure.h"
#include "platform/html_tree_builder.h"
#include "platform/unicode_text.h"

#include <modest/finder/finder.h>
#include <mycss/mycss.h>
#include <myhtml/myhtml.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace lf {

namespace {

struct ParserDeleter {
  void operator()(myhtml_t* p) const { myhtml_destroy(p); }
  void operator()(myhtml_tree_t* p) const { myhtml_tree_destroy(p); }
  void operator()(mycss_t* p) const { mycss_destroy(p, true); }
  void operator()(mycss_entry_t* p) const { mycss_entry_destroy(p, true); }
  void operator()(modest_finder_t* p) const { modest_finder_destroy(p, true); }
};

template <class T>
using Owned = std::unique_ptr<T, ParserDeleter>;

bool is_element(const myhtml_tree_node_t* node) {
  const myhtml_tag_id_t tag = myhtml_node_tag_id(const_cast<myhtml_tree_node_t*>(node));
  return tag != MyHTML_TAG__UNDEF && tag != MyHTML_TAG__TEXT && tag != MyHTML_TAG__COMMENT &&
         tag != MyHTML_TAG__DOCTYPE;
}

// modest reads the "i" flag of an attribute selector the wrong way round: without it, values
// compare ignoring case; with it, exactly. Selectors here compare values exactly, as CSS does
// for the attributes we query, so the flag is set on every attribute test after parsing.
void match_attribute_values_exactly(mycss_selectors_list_t* list) {
  for (std::size_t i = 0; i < list->entries_list_length; ++i)
    for (mycss_selectors_entry_t* entry = list->entries_list[i].entry; entry; entry = entry->next)
      if (entry->type == MyCSS_SELECTORS_TYPE_ATTRIBUTE && entry->value)
        mycss_selector_value_attribute(entry->value)->mod =
            static_cast<mycss_selectors_mod_t>(mycss_selector_value_attribute(entry->value)->mod |
                                               MyCSS_SELECTORS_MOD_I);
}

// Once the tree is built, each element's user-data field holds its position in document order
// (a tagged number, bit 0 set), so matches map to elements without a lookup table.
void set_element_index(myhtml_tree_node_t* node, std::size_t index) {
  node->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>((index << 1) | 1));
}

std::optional<std::size_t> element_index_of(const myhtml_tree_node_t* node) {
  const auto value = reinterpret_cast<std::uintptr_t>(node->data);
  if (!(value & 1)) return std::nullopt;
  return value >> 1;
}

// The elements matched so far, each once: with descendant combinators the finder reports a node
// once per matching ancestor, which on a deep page would be a very long list.
struct Matches {
  std::vector<bool> seen;
  std::vector<HtmlElement> found;
};

void collect_match(modest_finder_t*, myhtml_tree_node_t* node, mycss_selectors_list_t*,
                   mycss_selectors_entry_t*, mycss_selectors_specificity_t*, void* ctx) {
  auto& matches = *static_cast<Matches*>(ctx);
  const auto index = element_index_of(node);
  if (!index || *index >= matches.seen.size() || matches.seen[*index]) return;
  matches.seen[*index] = true;
  matches.found.push_back(HtmlElement{*index});
}

// A selector without combinators (one compound: "a.btn", ".price", "[data-price]") is tested on
// one element at a time, so only the elements that could match it need testing.
bool is_compound(const mycss_selectors_entry_t* entry) {
  for (; entry; entry = entry->next)
    if (entry->combinator != MyCSS_SELECTORS_COMBINATOR_UNDEF) return false;
  return true;
}

// How far to read for a text of at most `max_bytes`: one character further, which tells where
// the cut falls.
std::size_t read_bound(std::size_t max_bytes) {
  return max_bytes < HtmlDocument::WHOLE_TEXT - MAX_UTF8_CHAR_BYTES ? max_bytes + MAX_UTF8_CHAR_BYTES
                                                               : HtmlDocument::WHOLE_TEXT;
}

// The last place a text read only this far may be cut: what follows it decides whether its last
// character ends a grapheme cluster.
std::size_t last_known_cut(std::string_view read) {
  return read.size() >= MAX_UTF8_CHAR_BYTES ? read.size() - MAX_UTF8_CHAR_BYTES : 0;
}

// Reads the text of a run of text nodes, joined with one blank, charging every byte read to a
// budget; the text ends early, marked spent, when the budget runs out. The run may start inside
// its first node and end inside its last.
class TextCursor {
 public:
  TextCursor(const std::vector<std::string_view>& nodes, TextNodeRange range, std::size_t& budget)
      : TextCursor(nodes, range, 0, range.end > range.first ? nodes[range.end - 1].size() : 0,
                   budget) {}
  TextCursor(const std::vector<std::string_view>& nodes, TextNodeRange range, std::size_t start,
             std::size_t last_end, std::size_t& budget)
      : nodes_(nodes), node_(range.first), end_(range.end), last_end_(last_end), offset_(start),
        budget_(budget) {}

  // Up to `most` bytes (at least one) of the text from where the cursor stands; empty at its end.
  std::string_view next_piece(std::size_t most) {
    if (at_end()) return {};
    if (at_join()) return take_join();
    return take(std::min(most, node_size() - offset_));
  }

  // The next character; empty at the end of the text.
  std::string_view next_char() {
    if (at_end()) return {};
    if (at_join()) {
      character_ = U' ';
      return take_join();
    }
    std::size_t after = offset_;
    character_ = lf::next_char(nodes_[node_].substr(0, node_size()), after);
    return take(after - offset_);
  }
  // The character the last next_char() gave.
  char32_t character() const { return character_; }
  // Whether the text ended early, for the budget.
  bool spent() const { return spent_; }

 private:
  std::size_t node_size() const { return node_ + 1 == end_ ? last_end_ : nodes_[node_].size(); }
  bool at_end() const { return node_ >= end_ || (offset_ == node_size() && node_ + 1 == end_); }
  // The current node is done (another follows): the blank between them is next.
  bool at_join() const { return offset_ == node_size(); }
  std::string_view take_join() {
    if (!charge(1)) return {};
    ++node_;
    offset_ = 0;
    return " ";
  }
  std::string_view take(std::size_t length) {
    if (!charge(length)) return {};
    const std::string_view piece = nodes_[node_].substr(offset_, length);
    offset_ += length;
    return piece;
  }
  bool charge(std::size_t bytes) {
    if (bytes > budget_) {
      spent_ = true;
      node_ = end_;
      return false;
    }
    budget_ -= bytes;
    return true;
  }

  const std::vector<std::string_view>& nodes_;
  std::size_t node_;
  std::size_t end_;
  std::size_t last_end_;  // where the last node's part of the run ends
  std::size_t offset_;
  std::size_t& budget_;
  bool spent_ = false;
  char32_t character_ = 0;
};

}  // namespace

struct HtmlDocument::State {
  // Declared in the order they are built, so they are torn down in reverse.
  Owned<myhtml_t> parser;
  Owned<myhtml_tree_t> tree;
  Owned<mycss_t> css;
  Owned<mycss_entry_t> css_entry;
  Owned<modest_finder_t> finder;

  std::vector<myhtml_tree_node_t*> elements;  // document order
  std::vector<TextNodeRange> text_ranges;      // per element
  std::vector<std::string_view> text_nodes;    // document order; views into the tree

  // Element indexes by tag, and of the elements that carry any attribute.
  std::unordered_map<myhtml_tag_id_t, std::vector<std::uint32_t>> elements_by_tag;
  std::vector<std::uint32_t> elements_with_attributes;

  // The bytes of the root element's text (its nodes joined with one blank); what reads of
  // element texts may still hand out in this scan, and whether one ran out of it.
  std::size_t text_bytes = 0;
  std::size_t read_allowance = TEXT_READ_FLOOR;
  std::size_t read_budget = TEXT_READ_FLOOR;
  bool reads_cut = false;

  // Where each text node's characters that are not white space begin and end (the begin is
  // NOT_READ until the node is read, NONE when it is all white space), and for each node the
  // first one at or after it, and the last one at or before it, that holds such a character
  // (NOT_READ until asked; NONE when there is none). Read on demand, each node once, so that a
  // trimmed read starts and ends where its text does without reading its white space.
  static constexpr std::size_t NOT_READ = static_cast<std::size_t>(-1);
  static constexpr std::size_t NONE = static_cast<std::size_t>(-2);
  std::vector<std::size_t> content_begin;
  std::vector<std::size_t> content_end;
  std::vector<std::size_t> next_with_content;
  std::vector<std::size_t> previous_with_content;

  void index_tree();
  const std::vector<std::uint32_t>* candidates(const mycss_selectors_entry_t* compound);
  bool has_content(std::size_t node);
  std::size_t first_with_content(std::size_t from, std::size_t end);
  std::size_t last_with_content(std::size_t from, std::size_t first);
};

bool HtmlDocument::State::has_content(std::size_t node) {
  if (content_begin.empty()) {
    content_begin.assign(text_nodes.size(), NOT_READ);
    content_end.assign(text_nodes.size(), 0);
    next_with_content.assign(text_nodes.size(), NOT_READ);
    previous_with_content.assign(text_nodes.size(), NOT_READ);
  }
  if (content_begin[node] == NOT_READ) {
    const std::string_view text = text_nodes[node];
    content_begin[node] = NONE;
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t at = i;
      if (is_white_space(next_char(text, i))) continue;
      if (content_begin[node] == NONE) content_begin[node] = at;
      content_end[node] = i;
    }
  }
  return content_begin[node] != NONE;
}

// The first node of [from, end) that holds a character that is not white space; `end` when none
// does. The answers are kept along the way, so nodes of white space are passed over once.
std::size_t HtmlDocument::State::first_with_content(std::size_t from, std::size_t end) {
  std::size_t found = from;
  while (found < end && !has_content(found))
    found = next_with_content[found] != NOT_READ ? next_with_content[found] : found + 1;
  // The same way again, each step now pointing at the answer (or past what was looked at).
  for (std::size_t node = from; node < found;) {
    const std::size_t step = next_with_content[node] != NOT_READ ? next_with_content[node] : node + 1;
    next_with_content[node] = found;
    node = step;
  }
  return std::min(found, end);
}

// The last node of [first, from] that holds a character that is not white space; NONE when none
// does. Kept along the way as above.
std::size_t HtmlDocument::State::last_with_content(std::size_t from, std::size_t first) {
  auto before = [&](std::size_t node) {
    if (previous_with_content[node] != NOT_READ) return previous_with_content[node];
    return node == 0 ? NONE : node - 1;
  };
  std::size_t found = from;
  while (found != NONE && found >= first && !has_content(found)) found = before(found);
  for (std::size_t node = from; node != NONE && node != found && node >= first;) {
    const std::size_t step = before(node);
    previous_with_content[node] = found;
    node = step;
  }
  return found != NONE && found >= first ? found : NONE;
}

// Visits every node below `root` (included) in document order, without recursion, so any depth
// is fine: `enter` on the way down, `leave` once its children are done.
template <class Enter, class Leave>
void walk_tree(myhtml_tree_node_t* root, Enter enter, Leave leave) {
  myhtml_tree_node_t* node = root;
  while (node) {
    enter(node);
    if (myhtml_tree_node_t* child = myhtml_node_child(node)) {
      node = child;
      continue;
    }
    while (node) {
      leave(node);
      if (node == root) {
        node = nullptr;
      } else if (myhtml_tree_node_t* next = myhtml_node_next(node)) {
        node = next;
        break;
      } else {
        node = myhtml_node_parent(node);
      }
    }
  }
}

// Elements in document order and, for each, the run of text nodes below it. The nodes are counted
// first: a page of a million elements would otherwise hold its lists twice while they grow.
void HtmlDocument::State::index_tree() {
  myhtml_tree_node_t* const root = myhtml_tree_get_node_html(tree.get());
  std::size_t element_total = 0;
  std::size_t text_total = 0;
  walk_tree(
      root,
      [&](myhtml_tree_node_t* n) {
        if (myhtml_node_tag_id(n) == MyHTML_TAG__TEXT) ++text_total;
        else if (is_element(n)) ++element_total;
      },
      [](myhtml_tree_node_t*) {});
  elements.reserve(element_total);
  text_ranges.reserve(element_total);
  text_nodes.reserve(text_total);
  auto enter = [&](myhtml_tree_node_t* n) {
    const myhtml_tag_id_t tag = myhtml_node_tag_id(n);
    if (tag == MyHTML_TAG__TEXT) {
      std::size_t length = 0;
      const char* text = myhtml_node_text(n, &length);
      text_nodes.emplace_back(text ? text : "", text ? length : 0);
    } else if (is_element(n)) {
      const auto index = static_cast<std::uint32_t>(elements.size());
      set_element_index(n, index);
      elements_by_tag[tag].push_back(index);
      if (myhtml_node_attribute_first(n)) elements_with_attributes.push_back(index);
      elements.push_back(n);
      text_ranges.push_back({text_nodes.size(), text_nodes.size()});
    }
  };
  auto leave = [&](myhtml_tree_node_t* n) {
    if (is_element(n)) text_ranges[*element_index_of(n)].end = text_nodes.size();
  };
  walk_tree(root, enter, leave);
  for (const std::string_view node : text_nodes) text_bytes += node.size() + 1;
  if (text_bytes > 0) --text_bytes;
  const std::size_t most = static_cast<std::size_t>(-1);
  read_allowance = text_bytes > (most - TEXT_READ_FLOOR) / TEXT_READS_PER_BYTE
                       ? most
                       : TEXT_READ_FLOOR + TEXT_READS_PER_BYTE * text_bytes;
  read_budget = read_allowance;
}

// The elements a compound can match at all, in document order: those of its tag, or those with an
// attribute when it tests a class, an id or an attribute. Null when any element might match.
const std::vector<std::uint32_t>* HtmlDocument::State::candidates(
    const mycss_selectors_entry_t* compound) {
  if (!is_compound(compound)) return nullptr;
  const mycss_selectors_entry_t* tag = nullptr;
  bool needs_attribute = false;
  for (const auto* entry = compound; entry; entry = entry->next) {
    // A name with a namespace prefix ("svg|rect") is left to modest's own reading.
    if (entry->type == MyCSS_SELECTORS_TYPE_ELEMENT && entry->key && !entry->ns_entry &&
        !(entry->key->length == 1 && entry->key->data[0] == '*'))
      tag = entry;
    needs_attribute = needs_attribute || entry->type == MyCSS_SELECTORS_TYPE_CLASS ||
                      entry->type == MyCSS_SELECTORS_TYPE_ID ||
                      entry->type == MyCSS_SELECTORS_TYPE_ATTRIBUTE;
  }
  if (!tag && !needs_attribute) return nullptr;
  if (!tag) return &elements_with_attributes;
  static const std::vector<std::uint32_t> none;
  const auto found = elements_by_tag.find(
      myhtml_tag_id_by_name(this->tree.get(), tag->key->data, tag->key->length));
  return found == elements_by_tag.end() ? &none : &found->second;
}

HtmlDocument::HtmlDocument(std::unique_ptr<State> state) : state_(std::move(state)) {}
HtmlDocument::HtmlDocument(HtmlDocument&&) noexcept = default;
HtmlDocument& HtmlDocument::operator=(HtmlDocument&&) noexcept = default;
HtmlDocument::~HtmlDocument() = default;

HtmlDocument HtmlDocument::parse(std::string_view html) {
  auto state = std::make_unique<State>();
  state->parser.reset(myhtml_create());
  if (!state->parser || myhtml_init(state->parser.get(), MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0))
    throw Failure("cannot set up the HTML parser");
  state->tree.reset(myhtml_tree_create());
  if (!state->tree || myhtml_tree_init(state->tree.get(), state->parser.get()))
    throw Failure("cannot set up the HTML parser");
  // An empty input still gives the html, head and body elements. Deeply nested pages would
  // otherwise parse in time quadratic in their depth.
  build_html_tree(state->tree.get(), html);

  state->css.reset(mycss_create());
  if (!state->css || mycss_init(state->css.get())) throw Failure("cannot set up the CSS parser");
  state->css_entry.reset(mycss_entry_create());
  if (!state->css_entry || mycss_entry_init(state->css.get(), state->css_entry.get()))
    throw Failure("cannot set up the CSS parser");
  state->finder.reset(modest_finder_create_simple());
  if (!state->finder) throw Failure("cannot set up the selector engine");

  state->index_tree();
  return HtmlDocument(std::move(state));
}

std::vector<HtmlElement> HtmlDocument::select(std::string_view selector) const {
  std::vector<HtmlElement> found;
  if (state_->elements.empty()) return found;
  mycss_selectors_t* selectors = mycss_entry_selectors(state_->css_entry.get());
  mystatus_t status = MyCSS_STATUS_OK;
  mycss_selectors_list_t* list =
      mycss_selectors_parse(selectors, MyENCODING_UTF_8, selector.data(), selector.size(), &status);
  if (!list) return found;
  if (status == MyCSS_STATUS_OK && !(list->flags & MyCSS_SELECTORS_FLAGS_SELECTOR_BAD)) {
    match_attribute_values_exactly(list);
    Matches matches;
    matches.seen.resize(state_->elements.size());
    for (std::size_t i = 0; i < list->entries_list_length; ++i) {
      mycss_selectors_entry_t* const entry = list->entries_list[i].entry;
      mycss_selectors_specificity_t specificity = list->entries_list[i].specificity;
      if (const auto* only = state_->candidates(entry)) {
        for (const std::uint32_t index : *only)
          modest_finder_node_combinator_undef(state_->finder.get(), state_->elements[index], list,
                                              entry, &specificity, collect_match, &matches);
      } else {
        modest_finder_node_combinator_begin(state_->finder.get(), state_->elements.front(), list,
                                            entry, &specificity, collect_match, &matches);
      }
    }
    found = std::move(matches.found);
    std::sort(found.begin(), found.end(),
              [](HtmlElement a, HtmlElement b) { return a.index < b.index; });
  }
  mycss_selectors_list_destroy(selectors, list, true);
  return found;
}

std::optional<std::array<unsigned, 3>> HtmlDocument::root_match(std::string_view selectors) const {
  std::optional<std::array<unsigned, 3>> best;
  if (state_->elements.empty()) return best;
  myhtml_tree_node_t* const root = state_->elements.front();
  mycss_selectors_t* parser = mycss_entry_selectors(state_->css_entry.get());
  mystatus_t status = MyCSS_STATUS_OK;
  mycss_selectors_list_t* list = mycss_selectors_parse(parser, MyENCODING_UTF_8, selectors.data(),
                                                       selectors.size(), &status);
  if (!list) return best;
  if (status == MyCSS_STATUS_OK && !(list->flags & MyCSS_SELECTORS_FLAGS_SELECTOR_BAD)) {
    match_attribute_values_exactly(list);
    for (std::size_t i = 0; i < list->entries_list_length; ++i) {
      // The root has no parent and no sibling elements: a selector with a combinator names
      // some other element, and is not searched for.
      if (!is_compound(list->entries_list[i].entry)) continue;
      Matches matches;
      matches.seen.assign(1, false);  // room for the root alone (index 0)
      mycss_selectors_specificity_t specificity = list->entries_list[i].specificity;
      mycss_selectors_specificity_t scratch = specificity;
      modest_finder_node_combinator_undef(state_->finder.get(), root, list,
                                          list->entries_list[i].entry, &scratch, collect_match,
                                          &matches);
      if (!matches.seen[0]) continue;
      const std::array<unsigned, 3> found{specificity.a, specificity.b, specificity.c};
      best = std::max(best.value_or(found), found);
    }
  }
  mycss_selectors_list_destroy(parser, list, true);
  return best;
}

std::optional<HtmlElement> HtmlDocument::first(std::string_view selector) const {
  const auto all = select(selector);
  if (all.empty()) return std::nullopt;
  return all.front();
}

BoundedText HtmlDocument::text_of(HtmlElement element, std::size_t max_bytes) const {
  TextCursor cursor(state_->text_nodes, text_range(element), state_->read_budget);
  BoundedText out;
  const std::size_t wanted = read_bound(max_bytes);
  while (out.text.size() < wanted) {
    const std::string_view piece = cursor.next_piece(wanted - out.text.size());
    if (piece.empty()) break;
    out.text.append(piece);
  }
  if (cursor.spent()) {
    // What follows the last character read is unknown: the cluster it may begin is left out.
    state_->reads_cut = true;
    out.cut = true;
    max_bytes = std::min(max_bytes, last_known_cut(out.text));
  }
  if (out.text.size() > max_bytes) {
    out.text.resize(grapheme_cut(out.text, max_bytes));
    out.cut = true;
  }
  return out;
}

BoundedText HtmlDocument::trimmed_text_of(HtmlElement element, std::size_t max_bytes) const {
  // The read runs from the first character that is not white space to the end of the last one:
  // white space around the text, however much, is neither read nor charged.
  const TextNodeRange range = text_range(element);
  BoundedText out;
  const std::size_t first = state_->first_with_content(range.first, range.end);
  if (first >= range.end) return out;
  const std::size_t last = state_->last_with_content(range.end - 1, first);
  TextCursor cursor(state_->text_nodes, {first, last + 1}, state_->content_begin[first],
                    state_->content_end[last], state_->read_budget);
  std::string_view c = cursor.next_char();
  while (!c.empty() && is_white_space(cursor.character())) c = cursor.next_char();
  // From the first character that is not white space: the text read (up to one character past
  // the bound), its length so far and where its last character that is not white space ends.
  const std::size_t wanted = read_bound(max_bytes);
  std::size_t length = 0;
  std::size_t content_end = 0;
  for (; !c.empty(); c = cursor.next_char()) {
    if (out.text.size() < wanted) out.text.append(c);
    length += c.size();
    if (is_white_space(cursor.character())) continue;
    content_end = length;
    if (content_end > max_bytes) {
      out.cut = true;
      break;
    }
  }
  std::size_t limit = std::min(max_bytes, content_end);
  if (cursor.spent()) {
    state_->reads_cut = true;
    out.cut = true;
    limit = std::min(limit, last_known_cut(out.text));
  }
  if (!out.cut) {
    out.text.resize(content_end);
  } else {
    out.text.resize(grapheme_cut(out.text, limit));
    out.text.resize(trim_white_space(out.text).size());  // it starts with no white space
  }
  return out;
}

bool HtmlDocument::text_reads_cut() const { return state_->reads_cut; }

std::size_t HtmlDocument::text_read_allowance() const { return state_->read_allowance; }

void HtmlDocument::start_text_scan() const { state_->read_budget = state_->read_allowance; }

std::optional<std::string> HtmlDocument::attribute(HtmlElement element,
                                                    std::string_view name) const {
  myhtml_tree_attr_t* attr =
      myhtml_attribute_by_key(state_->elements.at(element.index), name.data(), name.size());
  if (!attr) return std::nullopt;
  std::size_t length = 0;
  const char* value = myhtml_attribute_value(attr, &length);
  return value ? std::string(value, length) : std::string();
}

std::vector<std::pair<std::string, std::string>> HtmlDocument::attributes(
    HtmlElement element) const {
  std::vector<std::pair<std::string, std::string>> out;
  for (myhtml_tree_attr_t* attr = myhtml_node_attribute_first(state_->elements.at(element.index));
       attr; attr = myhtml_attribute_next(attr)) {
    std::size_t key_length = 0, value_length = 0;
    const char* key = myhtml_attribute_key(attr, &key_length);
    const char* value = myhtml_attribute_value(attr, &value_length);
    out.emplace_back(key ? std::string(key, key_length) : std::string(),
                     value ? std::string(value, value_length) : std::string());
  }
  return out;
}

std::size_t HtmlDocument::element_count() const { return state_->elements.size(); }

const std::vector<std::string_view>& HtmlDocument::text_nodes() const {
  return state_->text_nodes;
}

TextNodeRange HtmlDocument::text_range(HtmlElement element) const {
  return state_->text_ranges.at(element.index);
}

}  // namespace lf
