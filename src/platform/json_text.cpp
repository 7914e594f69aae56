#include "platform/json_text.h"

#include <vector>

namespace lf {

namespace {

using nlohmann::json;

void append_scalar(const json& value, std::string& out) {
  out += value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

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
