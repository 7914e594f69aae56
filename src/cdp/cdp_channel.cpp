#include "cdp/cdp_channel.h"

#include "platform/diagnostics.h"
#include "platform/failure.h"
#include "platform/json_text.h"

#include <exception>
#include <optional>
#include <utility>

namespace lf {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// One message read against a deadline. `message` is empty when the read failed (`error` says
// why) or the deadline passed first (`timed_out`).
struct MessageOutcome {
  std::optional<json> message;
  std::string error;
  bool timed_out = false;
};

// The raced read must not throw: the race waits for the first branch that completes without an
// exception, so a throwing read would only be noticed when the timer fires.
Task<MessageOutcome> read_message_catching(CdpSession& conn) {
  // Built step by step: g++ 12 mishandles co_await inside a braced initialiser.
  MessageOutcome outcome;
  try {
    json message = co_await ws_read_message(conn);
    outcome.message = std::move(message);
  } catch (const Failure& failure) {
    outcome.error = failure.text();
  } catch (const std::exception& e) {
    outcome.error = std::string("ws read: ") + e.what();
  }
  co_return outcome;
}

// A read abandoned at the deadline leaves unconsumed bytes in the connection's buffer.
Task<MessageOutcome> read_message_before(CdpSession& conn, Clock::time_point deadline) {
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  auto first = co_await (read_message_catching(conn) ||
                         timer.async_wait(asio::as_tuple(asio::use_awaitable)));
  MessageOutcome outcome;
  if (first.index() == 1)
    outcome.timed_out = true;
  else
    outcome = std::move(std::get<0>(first));
  co_return outcome;
}

bool is_reply_to(const json& message, std::uint64_t id) {
  if (!message.is_object()) return false;
  auto found = message.find("id");
  return found != message.end() && found->is_number_unsigned() && found->get<std::uint64_t>() == id;
}

bool has_method(const json& message) { return message.is_object() && message.contains("method"); }

bool is_event_named(const json& message, const std::string& name) {
  if (!message.is_object()) return false;
  auto found = message.find("method");
  return found != message.end() && found->is_string() && found->get_ref<const std::string&>() == name;
}

// A JavaScript dialog (alert, confirm, prompt, beforeunload) holds the page, its scripts and its
// load event until someone answers it, and nobody sits at a headless browser: it is answered at
// once, as a person closing it would, and the capture goes on. A beforeunload dialog lets the
// page go, as a browser that shows none does. The reply to the answer is not awaited: a reply
// that matches no waiting command is dropped where it arrives.
Task<void> answer_dialog(CdpSession& conn, const json& event) {
  static const json::json_pointer type_pointer("/params/type");
  const std::string type = event.contains(type_pointer) && event.at(type_pointer).is_string()
                               ? event.at(type_pointer).get<std::string>()
                               : std::string();
  json command = json::object();
  command["id"] = conn.next_id++;
  command["method"] = "Page.handleJavaScriptDialog";
  command["params"] = json::object();
  command["params"]["accept"] = type == "beforeunload";
  co_await ws_write_frame(conn, 1, compact_json_text(command));
  log_line("[cdp] closed a JavaScript " + (type.empty() ? std::string("page") : type) +
           " dialog");
}

// An event read while waiting: a dialog is answered, anything else is set aside.
Task<void> take_event(CdpSession& conn, json event) {
  if (is_event_named(event, "Page.javascriptDialogOpening")) {
    co_await answer_dialog(conn, event);
    co_return;
  }
  conn.events.push_back(std::move(event));
}

}  // namespace

Task<json> cdp_send_command(CdpSession& conn, const std::string& method, const json& params,
                            Clock::duration message_deadline) {
  const std::uint64_t id = conn.next_id++;
  json command = json::object();
  command["id"] = id;
  command["method"] = method;
  command["params"] = params;
  co_await ws_write_frame(conn, 1, compact_json_text(command), message_deadline);

  for (;;) {
    MessageOutcome outcome = co_await read_message_before(conn, Clock::now() + message_deadline);
    if (outcome.timed_out) throw Failure("CDP command '" + method + "' timed out after 30s");
    if (!outcome.message) throw Failure(outcome.error);
    json& message = *outcome.message;
    if (is_reply_to(message, id)) {
      if (message.contains("error"))
        throw Failure("CDP error for " + method + ": " + compact_json_text(message["error"]));
      auto result = message.find("result");
      co_return result != message.end() ? std::move(*result) : json::object();
    }
    if (has_method(message)) co_await take_event(conn, std::move(message));
  }
}

Task<void> wait_for_event(CdpSession& conn, const std::string& name, Clock::duration limit) {
  for (auto it = conn.events.begin(); it != conn.events.end(); ++it) {
    if (is_event_named(*it, name)) {
      conn.events.erase(it);
      co_return;
    }
  }
  const Clock::time_point start = Clock::now();
  for (;;) {
    if (Clock::now() - start >= limit) co_return;
    MessageOutcome outcome = co_await read_message_before(conn, start + limit);
    if (outcome.timed_out) co_return;
    if (!outcome.message) {
      log_line("[cdp] wait_for_event('" + name + "') recv error: " + outcome.error);
      co_return;
    }
    if (is_event_named(*outcome.message, name)) co_return;
    if (!has_method(*outcome.message)) continue;
    std::string error;
    try {
      co_await take_event(conn, std::move(*outcome.message));
    } catch (const Failure& failure) {
      error = failure.text();
    }
    if (!error.empty()) {
      log_line("[cdp] wait_for_event('" + name + "') send error: " + error);
      co_return;
    }
  }
}

Task<json> cdp_evaluate(CdpSession& conn, const std::string& expression) {
  json params = json::object();
  params["expression"] = expression;
  params["returnByValue"] = true;
  co_return co_await cdp_send_command(conn, "Runtime.evaluate", params);
}

std::optional<std::uint64_t> evaluated_count(const json& result) {
  static const json::json_pointer value_pointer("/result/value");
  if (!result.contains(value_pointer)) return std::nullopt;
  const json& value = result.at(value_pointer);
  if (!value.is_number_unsigned()) return std::nullopt;
  return value.get<std::uint64_t>();
}

Task<std::uint32_t> cdp_page_height(CdpSession& conn) {
  const json result = co_await cdp_evaluate(
      conn, "Math.max(document.body.scrollHeight, document.documentElement.scrollHeight)");
  co_return static_cast<std::uint32_t>(evaluated_count(result).value_or(0));
}

}  // namespace lf
