/*
 * Reads a page call's arguments out of the bridge's JSON and turns each failure into one
 * invalid-arguments text. lookup finds a key or explains its absence, read_text_arg adds a string
 * check, and read_record_arg hands the "req" value to a record reader and wraps that reader's
 * error text the same way. Each public reader returns either the value or an ArgError.
 */
#include "commands/surface/argument_reading.h"

#include "commands/surface/request_reading.h"

namespace lf {

namespace {

// Key "url", command "crawl_url" and inner "missing required key url" give: invalid args `url` for
// command `crawl_url`: command crawl_url missing required key url.
ArgError invalid_args(const CallArguments& call, std::string_view key, std::string_view inner) {
  return ArgError{"invalid args `" + std::string(key) + "` for command `" + call.command + "`: " +
         std::string(inner)};
}

// The value under `key`, or the inner text for a missing key or a bytes payload.
std::variant<const nlohmann::json*, std::string> lookup(const CallArguments& call,
                                                        std::string_view key) {
  // A raw-bytes call has no keys at all, so it gets its own inner text rather than the missing-key
  // one.
  if (!call.args)
    return "command " + call.command + " expected a value for key " + std::string(key) +
           " but the IPC call used a bytes payload";
  // Arguments that are not an object fall through and are reported like an object lacking the key.
  if (call.args->is_object()) {
    auto it = call.args->find(std::string(key));
    if (it != call.args->end()) return &*it;
  }
  return "command " + call.command + " missing required key " + std::string(key);
}

template <class Record>
ArgResult<Record> read_record_arg(const CallArguments& call,
                                  ReadResult<Record> (*reader)(const nlohmann::json&)) {
  auto found = lookup(call, "req");
  if (auto* inner = std::get_if<std::string>(&found)) return invalid_args(call, "req", *inner);
  auto record = reader(*std::get<const nlohmann::json*>(found));
  if (auto* text = std::get_if<std::string>(&record)) return invalid_args(call, "req", *text);
  return std::get<Record>(std::move(record));
}

}  // namespace

ArgResult<std::string> read_text_arg(const CallArguments& call, std::string_view key) {
  auto found = lookup(call, key);
  if (auto* inner = std::get_if<std::string>(&found)) return invalid_args(call, key, *inner);
  const nlohmann::json& value = *std::get<const nlohmann::json*>(found);
  if (!value.is_string())
    return invalid_args(call, key,
                        "invalid type: " + describe_json_value(value) + ", expected a string");
  return value.get<std::string>();
}

ArgResult<std::string> read_optional_text_arg(const CallArguments& call, std::string_view key) {
  // Only absence or null means empty; a present value that is not a string still fails in
  // read_text_arg with the type message.
  if (!call.args || !call.args->is_object())
    return std::string();
  auto it = call.args->find(std::string(key));
  if (it == call.args->end() || it->is_null())
    return std::string();
  return read_text_arg(call, key);
}

ArgResult<ScriptRequest> read_script_request_arg(const CallArguments& call) {
  return read_record_arg<ScriptRequest>(call, &read_script_request);
}

ArgResult<TtsRequest> read_tts_request_arg(const CallArguments& call) {
  return read_record_arg<TtsRequest>(call, &read_tts_request);
}

ArgResult<ComposeRequest> read_compose_request_arg(const CallArguments& call) {
  return read_record_arg<ComposeRequest>(call, &read_compose_request);
}

}  // namespace lf
