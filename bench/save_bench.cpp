// What a whole-or-nothing write costs: a picture written beside its target and renamed into
// place, and a video saved into the user's folder (a sweep of that folder first, the copy
// flushed to the disk), straight and through a folder link.
//
//   save_bench [FOLDER] [RUNS]
//
// FOLDER (default: the system temporary folder) holds a scratch folder for the run, removed at
// the end; each figure is the best and median of RUNS writes.
#include "platform/files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

template <class Body>
void report(const char* what, int runs, Body body) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    body(i);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%-52s best %9.1f us  median %9.1f us\n", what, times.front(),
              times[times.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const int runs = argc > 2 ? std::atoi(argv[2]) : 500;
  const fs::path scratch = base / ("save_bench_" + std::to_string(::getpid()));
  const fs::path disk = scratch / "disk" / "Videos";
  fs::create_directories(disk);
  fs::create_directories(scratch / "home");
  fs::create_symlink("../disk/Videos", scratch / "home" / "Videos");
  // A folder of the user's videos, to be read by each save's sweep.
  for (int i = 0; i < 200; ++i) std::ofstream(disk / ("video" + std::to_string(i) + ".mp4")) << i;
  const std::string picture(64 * 1024, 'p');
  const fs::path video = scratch / "encoded.mp4";
  std::ofstream(video, std::ios::binary) << std::string(1 << 20, 'v');

  report("picture of 64 KiB (write_file_bytes)", runs,
         [&](int i) { lf::write_file_bytes(disk / ("shot" + std::to_string(i % 8) + ".png"), picture); });
  report("video of 1 MiB into the real folder (save_file_copy)", runs / 5,
         [&](int i) { lf::save_file_copy(video, disk / ("out" + std::to_string(i % 8) + ".mp4")); });
  report("video of 1 MiB through a folder link (save_file_copy)", runs / 5, [&](int i) {
    lf::save_file_copy(video, scratch / "home" / "Videos" / ("out" + std::to_string(i % 8) + ".mp4"));
  });
  fs::remove_all(scratch);
}
