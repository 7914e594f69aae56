// read_file_as_data_url on a large file, through the dispatcher as the page calls it:
// throughput (MB of input per second) and the process's peak resident memory.
//   data_url_bench [SIZE_MIB=100] [RUNS=5]
#include "commands/surface/dispatch.h"
#include "platform/runtime.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>

#include <sys/resource.h>

namespace fs = std::filesystem;

// ru_maxrss is the process's peak resident size, in kilobytes on Linux. It never decreases, so the
// last reading covers every run.
static long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int main(int argc, char** argv) {
  size_t mib = argc > 1 ? std::stoul(argv[1]) : 100;
  int runs = argc > 2 ? std::stoi(argv[2]) : 5;
  fs::path file = fs::temp_directory_path() / "lf_bench_data_url.bin";
  {
    std::mt19937_64 rng(42);
    std::ofstream out(file, std::ios::binary);
    std::vector<uint64_t> block(1 << 17);
    // Blocks of 2^17 eight-byte values make 1 MiB each, so the file is exactly mib MiB.
    for (size_t written = 0; written < mib << 20; written += block.size() * 8) {
      for (auto& v : block) v = rng();
      out.write(reinterpret_cast<const char*>(block.data()), block.size() * 8);
    }
  }
  // The baseline is taken after the file is written and before the runtime exists.
  long baseline_kib = peak_rss_kib();
  lf::Runtime runtime(4);
  double best_seconds = 1e9;
  size_t answer_size = 0;
  for (int i = 0; i < runs; ++i) {
    lf::CommandCall call;
    call.name = "read_file_as_data_url";
    call.args = nlohmann::json{{"path", file.string()}};
    std::promise<lf::Answer> answered;
    auto future = answered.get_future();
    // The answer arrives through the resolve callback, and the promise lets this thread wait on
    // it.
    call.resolve = [&](lf::Answer a) { answered.set_value(std::move(a)); };
    auto start = std::chrono::steady_clock::now();
    lf::dispatch_command(runtime.executor(), call);
    lf::Answer answer = future.get();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Only the fastest run feeds the throughput figure.
    best_seconds = std::min(best_seconds, seconds);
    answer_size = answer.json.size();
    if (!answer.ok) {
      std::fprintf(stderr, "failed: %s\n", answer.json.c_str());
      return 1;
    }
  }
  fs::remove(file);
  // Input is counted in decimal MB: 100 MiB is 104.86 MB.
  double input_mb = static_cast<double>(mib << 20) / 1e6;
  long peak_kib = peak_rss_kib();
  std::printf("file: %zu MiB, answer: %zu bytes, runs: %d\n", mib, answer_size, runs);
  std::printf("best time: %.3f s, throughput: %.0f MB/s of input\n", best_seconds,
              input_mb / best_seconds);
  std::printf("peak RSS: %.1f MiB (baseline before the runs %.1f MiB) = %.2fx the file size\n",
              peak_kib / 1024.0, baseline_kib / 1024.0, peak_kib / 1024.0 / mib);
  return 0;
}
