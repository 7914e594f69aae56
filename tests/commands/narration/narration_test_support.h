// Helpers of the narration tests: running a command body while recording its progress events,
// and the loopback stand-ins for the script service and the chat endpoint.
#pragma once

#include "commands/surface/app_handle.h"
#include "platform/failure.h"
#include "platform/process.h"
#include "platform/runtime.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lf::test {

// An application handle that keeps every progress payload it is sent.
struct RecordedEvents {
  std::mutex mutex;
  std::vector<nlohmann::json> payloads;

  std::vector<unsigned> percents() {
    std::lock_guard lock(mutex);
    std::vector<unsigned> out;
    for (const auto& payload : payloads) out.push_back(payload.at("percent").get<unsigned>());
    return out;
  }
};

inline AppHandle recording_app(const std::shared_ptr<RecordedEvents>& events) {
  return AppHandle{[events](std::string_view name, std::string payload) {
    std::lock_guard lock(events->mutex);
    auto value = nlohmann::json::parse(payload);
    value["event"] = std::string(name);
    events->payloads.push_back(std::move(value));
  }};
}

// One command body run to its end: its value or failure text, and the events it sent.
template <class T>
struct CommandRun {
  std::optional<T> value;
  std::optional<std::string> error;
  std::vector<unsigned> percents;
  std::vector<nlohmann::json> payloads;
};

// `start` makes the body's task from the recording application handle.
template <class T, class Start>
CommandRun<T> run_command(Start start) {
  auto events = std::make_shared<RecordedEvents>();
  CommandRun<T> out;
  try {
    out.value = run_task(start(recording_app(events)));
  } catch (const Failure& failure) {
    out.error = failure.what();
  }
  out.percents = events->percents();
  out.payloads = events->payloads;
  return out;
}

inline std::string python_program() {
  return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// One of the python stand-ins in tests/stand-ins, listening on a free port of the loopback
// address `host` (127.0.0.1, or ::1) while the object lives.
class StandInServer {
 public:
  explicit StandInServer(const std::string& script, std::vector<std::string> extra_args = {},
                         std::string host = "127.0.0.1")
      : host_(std::move(host)) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::string program = python_program();
    std::string path = (stand_ins_dir() / script).string();
    std::vector<std::string> args = {program, path, "--host", host_, "--port", "0", "--quiet"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int rc = posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      throw std::runtime_error("cannot start " + script);
    }
    // The first line of its standard output is the port; nothing else is written there.
    std::string line;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(fds[0]);
    port_ = line.empty() ? 0 : std::stoi(line);
    if (port_ == 0) throw std::runtime_error(script + " gave no port");
  }
  ~StandInServer() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;

  int port() const { return port_; }
  std::string base_url() const {
    const bool ipv6 = host_.find(':') != std::string::npos;
    return "http://" + (ipv6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
  }

  void set_mode(const std::string& mode, std::optional<double> slow_seconds = std::nullopt) {
    nlohmann::json body = {{"mode", mode}};
    if (slow_seconds) body["slow_seconds"] = *slow_seconds;
    auto answer = client().Post("/_control/mode", body.dump(), "application/json");
    ASSERT_TRUE(answer && answer->status == 200) << "mode " << mode;
  }
  // {"count","method","path","headers":[[name,value]...],"body",...} of the last request.
  nlohmann::json last_request() {
    auto answer = client().Get("/_control/last-request");
    if (!answer || answer->status != 200) throw std::runtime_error("stand-in not answering");
    return nlohmann::json::parse(answer->body);
  }
  std::string last_body() {
    auto answer = client().Get("/_control/last-body");
    if (!answer || answer->status != 200) throw std::runtime_error("stand-in not answering");
    return answer->body;
  }
  int request_count() { return last_request().at("count").get<int>(); }
  // Forgets the recorded requests and goes back to the start behaviour.
  void reset() {
    auto answer = client().Post("/_control/reset", "", "application/json");
    if (!answer || answer->status != 200) throw std::runtime_error("stand-in not answering");
  }

 private:
  httplib::Client client() const { return httplib::Client(host_, port_); }
  std::string host_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A loopback address where nothing listens (a port just freed).
inline std::string unreachable_base_url() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

// The value of a header in a recorded request (names compared without letter case).
inline std::optional<std::string> recorded_header(const nlohmann::json& request,
                                                  const std::string& name) {
  for (const auto& pair : request.at("headers")) {
    if (strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0)
      return pair[1].get<std::string>();
  }
  return std::nullopt;
}

// The percentages of the progress events the harness printed, in order.
inline std::vector<unsigned> percents_of(const InvokeRun& run) {
  std::vector<unsigned> out;
  for (const auto& payload : run.events)
    out.push_back(nlohmann::json::parse(payload).at("percent").get<unsigned>());
  return out;
}

}  // namespace lf::test
