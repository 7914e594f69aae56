#include "commands/surface/dispatch.h"

#include "commands/capture/crawl.h"
#include "commands/composition/compose.h"
#include "commands/narration/script_command.h"
#include "commands/narration/voiceover.h"
#include "commands/surface/argument_reading.h"
#include "commands/surface/env_check.h"
#include "commands/surface/file_commands.h"
#include "commands/surface/folders.h"
#include "commands/surface/result_writing.h"
#include "platform/diagnostics.h"
#include "platform/failure.h"

#include <array>
#include <atomic>
#include <memory>
#include <new>
#include <variant>

namespace lf {

namespace {

constexpr std::array<std::string_view, 9> kCommandNames = {
    "check_env",  "crawl_url", "generate_script",      "generate_voiceover", "compose_video",
    "read_file_as_data_url",   "open_path",            "get_output_dir",     "get_temp_dir",
};

Answer success(std::string json) { return {true, std::move(json)}; }
Answer failure(std::string_view text) { return {false, json_string_text(text)}; }

template <class T>
const ArgError* problem(const ArgResult<T>& v) {
  return std::get_if<ArgError>(&v);
}

CallArguments arguments_of(const CommandCall& call) { return {call.name, call.args}; }

// The command wrappers: read the arguments in order, await the body, write the answer.
// A body's error text (thrown as Failure) reaches the page unchanged.

Task<Answer> check_env_command(CommandCall&) {
  co_return success(write_env_check(co_await check_env()));
}

Task<Answer> crawl_url_command(CommandCall& call) {
  auto url = read_text_arg(arguments_of(call), "url");
  if (auto* p = problem(url)) co_return failure(p->text);
  auto lang = read_optional_text_arg(arguments_of(call), "lang");
  if (auto* p = problem(lang)) co_return failure(p->text);
  CrawlResult result =
      co_await crawl_url(call.app, std::get<std::string>(url), std::get<std::string>(lang));
  co_return success(write_crawl_result(result));
}

Task<Answer> generate_script_command(CommandCall& call) {
  auto req = read_script_request_arg(arguments_of(call));
  if (auto* p = problem(req)) co_return failure(p->text);
  ScriptResult result = co_await generate_script(call.app, std::get<ScriptRequest>(std::move(req)));
  co_return success(write_script_result(result));
}

Task<Answer> generate_voiceover_command(CommandCall& call) {
  auto req = read_tts_request_arg(arguments_of(call));
  if (auto* p = problem(req)) co_return failure(p->text);
  std::string mp3 = co_await generate_voiceover(call.app, std::get<TtsRequest>(std::move(req)));
  co_return success(json_string_text(mp3));
}

Task<Answer> compose_video_command(CommandCall& call) {
  auto req = read_compose_request_arg(arguments_of(call));
  if (auto* p = problem(req)) co_return failure(p->text);
  std::string saved = co_await compose_video(call.app, std::get<ComposeRequest>(std::move(req)));
  co_return success(json_string_text(saved));
}

Task<Answer> read_file_as_data_url_command(CommandCall& call) {
  auto path = read_text_arg(arguments_of(call), "path");
  if (auto* p = problem(path)) co_return failure(p->text);
  std::string url = co_await read_file_as_data_url(std::get<std::string>(path));
  co_return success(json_string_take(std::move(url)));
}

Task<Answer> open_path_command(CommandCall& call) {
  auto path = read_text_arg(arguments_of(call), "path");
  if (auto* p = problem(path)) co_return failure(p->text);
  co_await open_path(std::get<std::string>(path));
  co_return success("null");
}

Task<Answer> run_wrapper(CommandCall& call) {
  const std::string& n = call.name;
  if (n == "check_env") return check_env_command(call);
  if (n == "crawl_url") return crawl_url_command(call);
  if (n == "generate_script") return generate_script_command(call);
  if (n == "generate_voiceover") return generate_voiceover_command(call);
  if (n == "compose_video") return compose_video_command(call);
  if (n == "read_file_as_data_url") return read_file_as_data_url_command(call);
  return open_path_command(call);
}

Task<void> run_command_task(CommandCall call) {
  Answer answer;
  try {
    answer = co_await run_wrapper(call);
  } catch (const std::bad_alloc&) {
    // A body that ran out of memory where it has no fallback of its own: said plainly.
    log_line("[Lumaframe] command " + call.name + " ran out of memory");
    answer = failure("out of memory");
  } catch (const std::exception& e) {
    // A Failure carries the command's error text. Anything else is a fault inside the body;
    // report it and still answer, so the page is never left waiting.
    if (!dynamic_cast<const Failure*>(&e))
      log_line("[Lumaframe] command " + call.name + " ended abruptly: " + e.what());
    answer = failure(error_text(e));
  }
  call.resolve(std::move(answer));
}

// Wraps a resolver so that it answers at most once, whatever happens to the task.
Resolver answer_once(Resolver inner) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  return [answered, inner = std::move(inner)](Answer answer) {
    if (!answered->exchange(true) && inner) inner(std::move(answer));
  };
}

}  // namespace

std::string command_not_found_text(const std::string& name) {
  return "Command " + name + " not found";
}

bool dispatch_command(asio::any_io_executor workers, CommandCall& call) {
  bool known = false;
  for (auto n : kCommandNames) known = known || call.name == n;
  if (!known) return false;

  Resolver resolve = answer_once(std::move(call.resolve));
  if (call.name == "get_temp_dir") {
    resolve(success(json_string_text(get_temp_dir())));
    return true;
  }
  if (call.name == "get_output_dir") {
    resolve(success(json_string_text(get_output_dir())));
    return true;
  }
  CommandCall task_call{std::move(call.name), std::move(call.args), std::move(call.app),
                        std::move(resolve)};
  // Each task runs on a strand of its own: tasks run in parallel, but the branches a task races
  // with `||` / `&&` never run at the same time, which the operators' cancellation relies on.
  asio::co_spawn(asio::make_strand(workers), run_command_task(std::move(task_call)),
                 [](std::exception_ptr e) {
    if (e) log_line("[Lumaframe] a command task ended without an answer");
  });
  return true;
}

}  // namespace lf
