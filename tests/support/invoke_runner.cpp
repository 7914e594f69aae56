/*
 * Runs the invoke harness as a child process and sorts its standard output into an `InvokeRun`.
 * The command line is the launcher words, then `env` with the settings, then the harness path,
 * command and JSON; its first word becomes the program. Output lines are sorted by their prefix.
 */
#include "support/test_env.h"

#include "platform/process.h"

#include <sstream>

namespace lf::test {

namespace {

Task<ProcessOutcome> invoke_task(std::string program, std::vector<std::string> args,
                                 std::chrono::seconds limit) {
  ProcessOptions options;
  options.time_limit = limit;
  co_return co_await run_process(std::move(program), std::move(args), options);
}

}  // namespace

InvokeRun run_invoke(const std::string& command, const std::string& args_json,
                     const std::vector<std::string>& env) {
  return run_invoke_through({}, command, args_json, env, std::chrono::minutes(5));
}

InvokeRun run_invoke_through(const std::vector<std::string>& launcher, const std::string& command,
                             const std::string& args_json, const std::vector<std::string>& env,
                             std::chrono::seconds limit) {
  // With no launcher, as `run_invoke` passes, `env` itself is the program.
  std::vector<std::string> args = launcher;
  args.push_back("env");
  args.insert(args.end(), env.begin(), env.end());
  args.push_back(invoke_path().string());
  args.push_back(command);
  args.push_back(args_json);
  // For example, with launcher {"/usr/bin/setpriv", ...} the program is setpriv and every later
  // word is its argument.
  const std::string program = args.front();
  args.erase(args.begin());
  ProcessOutcome outcome = run_task(invoke_task(program, std::move(args), limit));
  InvokeRun run;
  run.exit_code = outcome.exit_code;
  run.timed_out = outcome.timed_out;
  run.stderr_text = outcome.err;
  std::istringstream lines(outcome.out);
  std::string line;
  const std::string event_prefix = "event progress ";
  // Lines with any other prefix are skipped; if several "ok" or "err" lines appear, the last one
  // wins.
  while (std::getline(lines, line)) {
    if (line.rfind(event_prefix, 0) == 0) {
      run.events.push_back(line.substr(event_prefix.size()));
    } else if (line.rfind("ok ", 0) == 0) {
      run.answer_kind = "ok";
      run.answer = line.substr(3);
    } else if (line.rfind("err ", 0) == 0) {
      run.answer_kind = "err";
      run.answer = line.substr(4);
    }
  }
  return run;
}

}  // namespace lf::test
