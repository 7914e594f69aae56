// Post-processing of a tall full-page screenshot: the bottom-band trim and the portrait crops,
// timed separately, each run on a fresh copy of the same generated 1280x12000 PNG.
//   capture_bench [RUNS=7] [PNG]   (without PNG one is generated with ffmpeg's lavfi sources)
#include "commands/capture/bottom_trim.h"
#include "commands/capture/png_size.h"
#include "commands/capture/portrait_crops.h"
#include "platform/process.h"
#include "platform/runtime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A page-like image: a colourful hero, text-like ruled lines, a photo-like fractal, a noisy
// panel and a bar chart, then a uniform 1200-row band at the bottom (content ends at row 10800).
bool generate_page(const fs::path& out) {
  // Six sources of width 1280 are stacked top to bottom: 2000 + 3000 + 2000 + 2000 + 1800 rows of
  // content end at row 10800, and the uniform 0xf0f0f0 band of 1200 rows below them makes 12000
  // rows in all. That band is the padding the bottom trim is meant to find.
  const std::string graph =
      "testsrc2=s=1280x2000:d=1[a];"
      "color=c=white:s=1280x3000:d=1,drawgrid=w=1280:h=28:t=9:c=0x404040[b];"
      "mandelbrot=s=1280x2000:end_pts=1[c];"
      "color=c=0xdddddd:s=1280x2000:d=1,format=yuv444p,noise=alls=40:allf=t[d];"
      "smptehdbars=s=1280x1800:d=1[e];"
      "color=c=0xf0f0f0:s=1280x1200:d=1[f];"
      "[a][b][c][d][e][f]vstack=inputs=6,format=rgb24";
  // The graph and the output path sit inside single quotes, so the shell run by std::system passes
  // the semicolons, brackets and commas to ffmpeg untouched.
  std::string command = "ffmpeg -y -v error -filter_complex '" + graph + "' -frames:v 1 '" +
                        out.string() + "'";
  // Success needs both a zero exit status and the output file actually on disk.
  return std::system(command.c_str()) == 0 && fs::exists(out);
}

template <class T>
T run_task(lf::Runtime& runtime, lf::Task<T> task) {
  // co_spawn with use_future hands the task to the runtime's executor, and get() blocks this
  // thread until it finishes. An exception thrown inside the task comes back out of get().
  auto future = lf::asio::co_spawn(runtime.task_executor(), std::move(task), lf::asio::use_future);
  return future.get();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void print_figure(const char* name, std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  // The runs are sorted first, so front() is the best. With an even count the median is the mean
  // of the two middle values: runs 1, 2, 3 and 4 s give 2.5 s.
  const double median = runs.size() % 2 ? runs[runs.size() / 2]
                                         : (runs[runs.size() / 2 - 1] + runs[runs.size() / 2]) / 2;
  std::printf("%-28s best %.3f s  median %.3f s  (runs:", name, runs.front(), median);
  for (double r : runs) std::printf(" %.3f", r);
  std::printf(")\n");
}

}  // namespace

int main(int argc, char** argv) {
  // std::max keeps at least one run, so print_figure never sees an empty vector. An argument of
  // "0" or "-3" still gives 1 run.
  const int runs = argc > 1 ? std::max(1, std::stoi(argv[1])) : 7;
  const fs::path work = fs::temp_directory_path() / "lf_capture_bench";
  // Clearing the whole work directory first removes anything left over from an earlier invocation.
  fs::remove_all(work);
  fs::create_directories(work / "shots");
  fs::path source = argc > 2 ? fs::path(argv[2]) : work / "page.png";
  // A PNG named on the command line is used as it is; the page image is generated only when none
  // is given.
  if (argc <= 2 && !generate_page(source)) {
    std::fprintf(stderr, "could not generate the page image with ffmpeg\n");
    return 1;
  }
  const auto size = lf::png_size(source);
  if (!size) {
    std::fprintf(stderr, "not a PNG: %s\n", source.string().c_str());
    return 1;
  }
  std::printf("image: %ux%u, %.2f MB PNG; runs: %d\n", size->width, size->height,
              static_cast<double>(fs::file_size(source)) / 1e6, runs);

  lf::Runtime runtime(4);
  std::vector<double> trim_runs, crop_runs, both_runs;
  std::int64_t trimmed_to = 0;
  std::size_t crops = 0;
  for (int i = 0; i < runs; ++i) {
    const fs::path shots = work / "shots";
    const fs::path full_page = shots / "full_page.png";
    // Each run starts from an emptied shots directory and a fresh copy of the source, so every run
    // sees the same input and no files from the run before.
    for (const auto& entry : fs::directory_iterator(shots)) fs::remove(entry.path());
    fs::copy_file(source, full_page);

    auto start = std::chrono::steady_clock::now();
    auto trim = run_task(runtime, lf::autocrop_bottom_padding(full_page));
    const double trim_seconds = seconds_since(start);
    // When the trim returns nothing, -1 is recorded as the height.
    trimmed_to = trim ? trim->height_after : -1;

    start = std::chrono::steady_clock::now();
    // The crops are timed on the file as the trim left it.
    auto paths = run_task(runtime, lf::make_portrait_crops(full_page, shots, 4, 1280));
    const double crop_seconds = seconds_since(start);
    // One of the returned paths is not counted among the crops.
    crops = paths.size() - 1;

    trim_runs.push_back(trim_seconds);
    crop_runs.push_back(crop_seconds);
    // The combined figure is the sum of the two separate timings, not a third measurement.
    both_runs.push_back(trim_seconds + crop_seconds);
  }
  // Only the last run's trim height and crop count are printed.
  std::printf("trimmed to %lld rows; %zu crops kept\n", static_cast<long long>(trimmed_to), crops);
  print_figure("autocrop_bottom_padding", trim_runs);
  print_figure("make_portrait_crops (4)", crop_runs);
  print_figure("trim + crops", both_runs);
  // The runtime is stopped before the work directory is removed.
  runtime.stop();
  fs::remove_all(work);
  return 0;
}
