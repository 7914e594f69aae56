#include "cdp/message_json.h"

#include <cstring>
#include <string>
#include <vector>

namespace lf {

namespace {

using nlohmann::json;

// Below these sizes the general reader is fast enough.
constexpr std::size_t MIN_TEXT_TO_LIFT = 64 * 1024;
constexpr std::size_t MIN_STRING_TO_LIFT = 4096;

// A long string value taken out of the text: the `index`-th string value in document order
// (object keys not counted) and its characters, which need no unescaping.
struct LiftedString {
  std::size_t index = 0;
  std::string_view chars;
};

struct Skeleton {
  std::string text;  // the message with every lifted string emptied to ""
  std::vector<LiftedString> lifted;
  bool complete = false;  // false when a string literal never ends (bad text)
};

bool has_control_byte(std::string_view chars) {
  bool found = false;
  for (char c : chars) found |= static_cast<unsigned char>(c) < 0x20;
  return found;
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t find_byte(std::string_view text, char byte, std::size_t from, std::size_t to) {
  const void* hit = std::memchr(text.data() + from, byte, to - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data())
             : std::string_view::npos;
}

// Every '"' outside a string literal opens one, as the JSON reader sees it; so the skeleton is
// valid exactly when the text is, with the same structure.
Skeleton lift_long_strings(std::string_view text) {
  Skeleton skeleton;
  std::size_t copied = 0;  // text before this offset is in the skeleton already
  std::size_t value_index = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = find_byte(text, '"', pos, text.size());
    if (open == std::string_view::npos) break;
    std::size_t close = find_byte(text, '"', open + 1, text.size());
    if (close == std::string_view::npos) return skeleton;
    bool escaped = false;
    for (std::size_t from = open + 1;;) {
      const std::size_t backslash = find_byte(text, '\\', from, close);
      if (backslash == std::string_view::npos) break;
      escaped = true;
      from = backslash + 2;
      if (from > close) {  // that quote was escaped: the literal goes on
        if (from > text.size()) return skeleton;
        close = find_byte(text, '"', from, text.size());
        if (close == std::string_view::npos) return skeleton;
      }
    }
    std::size_t after = close + 1;
    while (after < text.size() && is_json_space(text[after])) ++after;
    const bool is_key = after < text.size() && text[after] == ':';
    if (!is_key) {
      const std::string_view chars = text.substr(open + 1, close - open - 1);
      if (!escaped && chars.size() >= MIN_STRING_TO_LIFT && !has_control_byte(chars)) {
        skeleton.text.append(text.substr(copied, open + 1 - copied));
        copied = close;
        skeleton.lifted.push_back(LiftedString{value_index, chars});
      }
      ++value_index;
    }
    pos = close + 1;
  }
  skeleton.text.append(text.substr(copied));
  skeleton.complete = true;
  return skeleton;
}

// Builds the JSON value from the skeleton's reading events as nlohmann's own reader does (a
// repeated key keeps its last value), putting the lifted strings back in their places.
class ValueBuilder {
 public:
  // The last lifted string takes over `text`, in which all lifted strings lie.
  ValueBuilder(const std::vector<LiftedString>& lifted, std::string& text)
      : lifted_(lifted), text_(text) {}

  json root;

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(json::number_integer_t value) { return put(value); }
  bool number_unsigned(json::number_unsigned_t value) { return put(value); }
  bool number_float(json::number_float_t value, const json::string_t&) { return put(value); }
  bool binary(json::binary_t& value) { return put(std::move(value)); }
  bool string(json::string_t& value) {
    bool done;
    if (next_lifted_ < lifted_.size() && lifted_[next_lifted_].index == string_count_) {
      json lifted(json::value_t::string);
      const std::string_view chars = lifted_[next_lifted_].chars;
      ++next_lifted_;
      if (next_lifted_ < lifted_.size()) {
        lifted.get_ref<json::string_t&>().assign(chars);
      } else {
        const std::size_t offset = static_cast<std::size_t>(chars.data() - text_.data());
        const std::size_t size = chars.size();
        text_.erase(0, offset);  // shifts within memory already in use: cheaper than a new copy
        text_.resize(size);
        lifted.get_ref<json::string_t&>() = std::move(text_);
      }
      done = put(std::move(lifted));
    } else {
      done = put(std::move(value));
    }
    ++string_count_;
    return done;
  }
  bool start_object(std::size_t) {
    open_.push_back(place(json::object()));
    return true;
  }
  bool key(json::string_t& name) {
    slot_ = &(*open_.back())[name];
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    open_.push_back(place(json::array()));
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  template <class V>
  bool put(V&& value) {
    place(json(std::forward<V>(value)));
    return true;
  }
  // Open containers never move: an array only grows once its last element is complete.
  json* place(json value) {
    if (open_.empty()) {
      root = std::move(value);
      return &root;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }

  const std::vector<LiftedString>& lifted_;
  std::string& text_;
  std::size_t next_lifted_ = 0;
  std::size_t string_count_ = 0;
  std::vector<json*> open_;
  json* slot_ = nullptr;
};

json parse_whole(std::string_view text) { return json::parse(text.begin(), text.end()); }

}  // namespace

json parse_message_json(std::string ascii_text) {
  if (ascii_text.size() < MIN_TEXT_TO_LIFT) return parse_whole(ascii_text);
  Skeleton skeleton = lift_long_strings(ascii_text);
  // Bad text is read again whole, so that the error is the reader's own, positions included.
  if (!skeleton.complete || skeleton.lifted.empty() || !json::accept(skeleton.text))
    return parse_whole(ascii_text);
  ValueBuilder builder(skeleton.lifted, ascii_text);
  json::sax_parse(skeleton.text.begin(), skeleton.text.end(), &builder);
  return std::move(builder.root);
}

}  // namespace lf
