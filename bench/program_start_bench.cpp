// What the start of a run costs now that it clears what ended runs left, and what the blocking
// pool costs now that it starts its threads as work comes.
//
//   program_start_bench [ENTRIES] [RUNS]
//
// The start: a shared temporary folder of ENTRIES unrelated names and a private folder of
// ENTRIES names of ours made by a running process (the lock on its mark is tried once, none is
// removed) plus as many other files, against the run-time's start alone; best and median of
// RUNS. The pool: the first call (which starts a thread) against the first call of the pool as
// it was (32 threads started at once), later calls, and the threads the process has after
// sequential and after 32 overlapping calls.
#include "commands/surface/program_run.h"
#include "platform/files.h"
#include "platform/runtime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int threads_now() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  return -1;
}

void touch(const fs::path& path) { std::ofstream(path) << "x"; }

void report(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%-44s best %8.3f ms  median %8.3f ms\n", what, times.front(),
              times[times.size() / 2]);
}

template <class Body>
std::vector<double> timed(int runs, Body body) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    body();
    times.push_back(ms_since(start));
  }
  return times;
}

lf::Task<int> one_blocking_call() {
  auto work = [] { return 1; };
  co_return co_await lf::run_blocking(std::move(work));
}

lf::Task<int> one_slow_blocking_call() {
  auto work = [] {
    ::usleep(50000);
    return 1;
  };
  co_return co_await lf::run_blocking(std::move(work));
}

}  // namespace

int main(int argc, char** argv) {
  const int entries = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
  char pattern[] = "/tmp/lf_start_bench_XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path shared = pattern;
  ::setenv("TMPDIR", shared.c_str(), 1);
  const fs::path own = lf::temp_dir();
  const std::string pid = std::to_string(::getpid());
  fs::create_directories(own / "lumaframe_shots");
  for (int i = 0; i < entries; ++i) {
    touch(shared / ("other_" + std::to_string(i)));
    touch(own / ("browser_run_" + pid + "_" + std::to_string(i)));
    touch(own / ("unrelated_" + std::to_string(i) + ".png"));
  }
  std::printf("shared folder: %d entries; private folder: %d of ours (a running process's), %d "
              "others\n",
              entries, entries, entries);

  report("run-time start alone (2 workers)", timed(runs, [] { lf::Runtime runtime(2); }));
  report("start_program (sweeps, then 2 workers)",
         timed(runs, [] { auto runtime = lf::start_program(2); }));

  lf::Runtime runtime(2);
  auto call = [&] {
    auto done = boost::asio::co_spawn(runtime.executor(), one_blocking_call(),
                                      boost::asio::use_future);
    done.get();
  };
  report("the pool as it was: 32 threads, first call", timed(1, [] {
           boost::asio::thread_pool pool(32);
           std::promise<void> done;
           boost::asio::post(pool, [&] { done.set_value(); });
           done.get_future().get();
         }));
  const int before = threads_now();
  report("first run_blocking call (starts a thread)", timed(1, call));
  report("later run_blocking calls", timed(200, call));
  std::printf("threads: %d before the pool, %d after 201 sequential calls\n", before,
              threads_now());
  std::vector<std::future<int>> overlapping;
  for (int i = 0; i < 32; ++i)
    overlapping.push_back(boost::asio::co_spawn(runtime.executor(), one_slow_blocking_call(),
                                                boost::asio::use_future));
  for (auto& f : overlapping) f.get();
  std::printf("threads: %d after 32 overlapping calls (bound 32)\n", threads_now());

  fs::remove_all(shared);
  return 0;
}
