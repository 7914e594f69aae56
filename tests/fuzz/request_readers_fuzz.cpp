// libFuzzer target: any bytes, read as a page call's arguments, must give a record or an error
// text — never a crash, a hang or an exception escaping the readers.
#include "commands/surface/argument_reading.h"
#include "commands/surface/request_reading.h"
#include "commands/surface/result_writing.h"

#include <cstddef>
#include <cstdint>

namespace {

template <class R>
void touch(const lf::ReadResult<R>& r) {
  if (auto* text = std::get_if<std::string>(&r)) (void)lf::json_string_text(*text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_discarded()) {
    touch(lf::read_highlights(value));
    touch(lf::read_script_request(value));
    touch(lf::read_tts_request(value));
    touch(lf::read_subtitle(value));
    touch(lf::read_compose_request(value));
    (void)lf::describe_json_value(value);
    if (auto r = lf::read_script_request(value); auto* s = std::get_if<lf::ScriptRequest>(&r))
      (void)lf::highlights_json_text(s->highlights);

    // Moved, not copied, as the bridge hands the arguments over: a copy recurses once per level.
    const std::optional<nlohmann::json> args = std::move(value);
    for (std::string command : {"crawl_url", "generate_script", "compose_video"}) {
      lf::CallArguments call{command, args};
      (void)lf::read_text_arg(call, "url");
      (void)lf::read_optional_text_arg(call, "lang");
      (void)lf::read_script_request_arg(call);
      (void)lf::read_tts_request_arg(call);
      (void)lf::read_compose_request_arg(call);
    }
  }
  // The insertion-ordered value keeps repeated keys apart only when built by hand; parsed, it
  // still exercises the sorting walk.
  auto ordered = nlohmann::ordered_json::parse(text, nullptr, false);
  if (!ordered.is_discarded()) {
    touch(lf::read_script_request(ordered));
    touch(lf::read_compose_request(ordered));
  }
  std::optional<nlohmann::json> bytes_payload;
  std::string command = "open_path";
  lf::CallArguments bytes_call{command, bytes_payload};
  (void)lf::read_text_arg(bytes_call, "path");
  return 0;
}
