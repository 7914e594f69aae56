#include "platform/json_text.h"

#include <optional>
#include <vector>

namespace lf {

namespace {

using nlohmann::json;

void append_scalar(const json& value, std::string& out) {
  out += value.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The code unit of a \uXXXX escape at `at`, if one is there.
std::optional<unsigned> escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    if (!is_hex(text[i])) return std::nullopt;
    const char c = text[i];
    unit = unit * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

json read_json_text(std::string_view text) {
  // Each escape of a lone surrogate becomes "\ufffd", of the same length, in a copy made only
  // when there is one. Outside a string a backslash is an error the reader reports anyway.
  std::optional<std::string> mended;
  for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at)) {
    const auto unit = escaped_unit(text, at);
    if (!unit) {
      at += 2;  // an escape of one character, "\\" included
      continue;
    }
    if (is_high_surrogate(*unit)) {
      const auto next = escaped_unit(text, at + 6);
      if (next && is_low_surrogate(*next)) {
        at += 12;
        continue;
      }
    }
    if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) {
      if (!mended) mended.emplace(text);
      mended->replace(at, 6, "\\ufffd");
    }
    at += 6;
  }
  const std::string_view read = mended ? std::string_view(*mended) : text;
  return json::parse(read.begin(), read.end(), nullptr, false);
}

std::string compact_json_text(const json& value) {
  // One entry per container being written: the container and its next member.
  struct Open {
    const json* container;
    json::const_iterator next;
  };
  std::vector<Open> open;
  std::string out;
  const json* current = &value;
  for (;;) {
    if (current != nullptr) {
      if (!current->is_structured()) {
        append_scalar(*current, out);
      } else if (current->empty()) {
        out += current->is_object() ? "{}" : "[]";
      } else {
        out += current->is_object() ? '{' : '[';
        open.push_back(Open{current, current->cbegin()});
      }
      current = nullptr;
    }
    if (open.empty()) return out;
    Open& top = open.back();
    if (top.next == top.container->cend()) {
      out += top.container->is_object() ? '}' : ']';
      open.pop_back();
      continue;
    }
    if (top.next != top.container->cbegin()) out += ',';
    if (top.container->is_object()) {
      append_scalar(json(top.next.key()), out);
      out += ':';
    }
    current = &*top.next;
    ++top.next;
  }
}

}  // namespace lf
