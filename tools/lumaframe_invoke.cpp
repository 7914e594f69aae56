// lumaframe-invoke COMMAND [ARGS_JSON | --bytes]
//
// Runs one command through the same dispatcher the window uses, without a window. Prints one
// line per event ("event progress <payload>"), then "ok <value>" or "err <error as JSON string>".
// Exit status: 0 ok, 1 err, 2 bad usage, 101 a start that failed (said on standard error).
#include "commands/surface/dispatch.h"
#include "commands/surface/program_run.h"
#include "commands/surface/result_writing.h"
#include "platform/failure.h"
#include "platform/json_text.h"
#include "platform/runtime.h"

#include <csignal>
#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: lumaframe-invoke COMMAND [ARGS_JSON | --bytes]\n";
    return 2;
  }
  lf::CommandCall call;
  call.name = argv[1];
  std::string args_text = argc == 3 ? argv[2] : "{}";
  if (args_text != "--bytes") {
    // The bridge's JSON reader: a repeated key keeps its later value, a lone surrogate is U+FFFD.
    auto parsed = lf::read_json_text(args_text);
    if (parsed.is_discarded()) {
      std::cerr << "lumaframe-invoke: ARGS_JSON is not valid JSON\n";
      return 2;
    }
    call.args = std::move(parsed);
  }

  std::mutex out_mutex;
  auto print_line = [&](const std::string& line) {
    std::lock_guard lock(out_mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
  call.app.send_event = [&](std::string_view event, std::string payload) {
    print_line("event " + std::string(event) + " " + payload);
  };
  std::promise<lf::Answer> answered;
  auto answer_future = answered.get_future();
  call.resolve = [&](lf::Answer answer) { answered.set_value(std::move(answer)); };

  // Started as the window program starts, so a run here also clears what killed runs left.
  std::unique_ptr<lf::Runtime> runtime;
  try {
    runtime = lf::start_program(4);
  } catch (const lf::Failure& failure) {
    std::cerr << "lumaframe-invoke: " << failure.what() << "\n";
    lf::end_program();
    return 101;
  }
  std::string name = call.name;
  if (!lf::dispatch_command(runtime->executor(), call)) {
    print_line("err " + lf::json_string_text(lf::command_not_found_text(name)));
    runtime->stop();
    lf::end_program();
    return 1;
  }
  lf::Answer answer = answer_future.get();
  {
    // Written in pieces: an answer can be a data: URL of hundreds of megabytes.
    std::lock_guard lock(out_mutex);
    std::fputs(answer.ok ? "ok " : "err ", stdout);
    std::fwrite(answer.json.data(), 1, answer.json.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  runtime->stop();
  lf::end_program();
  return answer.ok ? 0 : 1;
}
