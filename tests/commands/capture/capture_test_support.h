// Helpers of the capture suites: running a task to its end, making and reading images with
// ffmpeg, serving fixture sites on 127.0.0.1, running the command harness.
#pragma once

#include "platform/process.h"
#include "platform/runtime.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace lf::test {

// Runs `task` on a fresh run-time and gives its value (or rethrows its exception).
template <class T>
T run_task(Task<T> task) {
  Runtime runtime(2);
  auto future = asio::co_spawn(runtime.executor(), std::move(task), asio::use_future);
  return future.get();
}

struct ImageSize {
  int width = 0;
  int height = 0;
};

// A web server on 127.0.0.1 (a free port) serving folders at mount points, for the test's life.
struct LoopbackSite {
  LoopbackSite();
  ~LoopbackSite();
  void mount(const std::string& at, const fs::path& folder);
  void start();
  std::string url(const std::string& path) const;
  httplib::Server server;
  int port = 0;
  std::thread thread;
};

// One run of the harness: its progress payloads, and the value or error.
struct HarnessRun {
  std::vector<nlohmann::json> progress;
  bool ok = false;
  nlohmann::json value;  // the value when ok
  std::string error;     // the error text otherwise
  std::string stderr_text;
  int exit_code = -1;
};

inline void write_text(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline ProcessOutcome run_ffmpeg(std::vector<std::string> args) {
  return run_task(run_process("ffmpeg", std::move(args)));
}

// Writes one frame of the lavfi `source` (e.g. "color=c=red:s=64x64") through `filter` to `out`.
inline void make_image(const fs::path& out, const std::string& source,
                       const std::string& filter = "") {
  std::vector<std::string> args = {"-y", "-v", "error", "-f", "lavfi", "-i", source};
  if (!filter.empty()) args.insert(args.end(), {"-vf", filter});
  args.insert(args.end(), {"-frames:v", "1", out.string()});
  auto run = run_ffmpeg(args);
  ASSERT_TRUE(run.succeeded()) << run.err;
}

// Stacks lavfi sources top to bottom into one rgb24 PNG.
inline void make_stacked_image(const fs::path& out, const std::vector<std::string>& sources) {
  std::vector<std::string> args = {"-y", "-v", "error"};
  std::string graph;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    args.insert(args.end(), {"-f", "lavfi", "-i", sources[i] + ",format=rgb24"});
    graph += "[" + std::to_string(i) + ":v]";
  }
  graph += "vstack=inputs=" + std::to_string(sources.size()) + ",format=rgb24";
  args.insert(args.end(), {"-filter_complex", graph, "-frames:v", "1", out.string()});
  auto run = run_ffmpeg(args);
  ASSERT_TRUE(run.succeeded()) << run.err;
}

// The size ffprobe reads; none when it cannot read the file.
inline std::optional<ImageSize> probe_size(const fs::path& image) {
  auto run = run_task(
      run_process("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                              "stream=width,height", "-of", "csv=p=0:s=x", image.string()}));
  if (!run.succeeded()) return std::nullopt;
  ImageSize size;
  char x = 0;
  std::istringstream in(run.out);
  if (!(in >> size.width >> x >> size.height) || x != 'x') return std::nullopt;
  return size;
}

// The image decoded to rgb24 bytes, rows top to bottom.
inline std::string raw_rgb(const fs::path& image) {
  auto run =
      run_ffmpeg({"-v", "error", "-i", image.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  EXPECT_TRUE(run.succeeded()) << run.err;
  return run.out;
}

inline LoopbackSite::LoopbackSite() { port = server.bind_to_any_port("127.0.0.1"); }

inline LoopbackSite::~LoopbackSite() {
  server.stop();
  if (thread.joinable()) thread.join();
}

inline void LoopbackSite::mount(const std::string& at, const fs::path& folder) {
  server.set_mount_point(at, folder.string());
}

inline void LoopbackSite::start() {
  // The socket already listens (bound in the constructor): requests queue until accepted.
  thread = std::thread([this] { server.listen_after_bind(); });
}

inline std::string LoopbackSite::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

// Serves the shop fixture (a tall page with lazy sections, prices, ratings and colours) with its
// pictures, made here: three large enough to keep and a small logo.
inline void serve_shop(LoopbackSite& site, const fs::path& scratch) {
  const fs::path img = scratch / "shop-img";
  fs::create_directories(img);
  make_image(img / "hero.png", "testsrc2=s=1200x700");
  make_image(img / "photo.jpg", "mandelbrot=s=800x600");
  make_image(img / "gallery.png", "testsrc=s=640x480");
  make_image(img / "logo.png", "color=c=0x4f46e5:s=48x48");
  site.mount("/img", img);
  site.mount("/", fixtures_dir() / "sites" / "shop");
  site.start();
}

// Runs `lumaframe-invoke command args` with PATH and TMPDIR as given.
inline HarnessRun run_harness(const std::string& command, const nlohmann::json& args,
                              const std::string& path_env, const fs::path& tmpdir) {
  auto outcome =
      run_task(run_process("/usr/bin/env", {"PATH=" + path_env, "TMPDIR=" + tmpdir.string(),
                                            invoke_path().string(), command, args.dump()}));
  HarnessRun run;
  run.exit_code = outcome.exit_code;
  run.stderr_text = outcome.err;
  std::istringstream lines(outcome.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("event progress ")) {
      run.progress.push_back(nlohmann::json::parse(line.substr(15)));
    } else if (line.starts_with("ok ")) {
      run.ok = true;
      run.value = nlohmann::json::parse(line.substr(3));
    } else if (line.starts_with("err ")) {
      run.error = nlohmann::json::parse(line.substr(4)).get<std::string>();
    }
  }
  return run;
}

// A folder holding links to ffmpeg and ffprobe only: a PATH without any browser.
inline fs::path tools_only_path(const fs::path& scratch) {
  const fs::path folder = scratch / "tools-only";
  fs::create_directories(folder);
  for (const char* tool : {"ffmpeg", "ffprobe"})
    if (auto found = find_on_path(tool)) fs::create_symlink(*found, folder / tool);
  return folder;
}

// PATH for the real browser (with the root wrapper first when running as root).
inline std::string browser_path() {
  if (running_as_root()) return path_with_first(stand_ins_dir() / "root-browser");
  const char* path = std::getenv("PATH");
  return path ? path : "/usr/bin:/bin";
}

}  // namespace lf::test
