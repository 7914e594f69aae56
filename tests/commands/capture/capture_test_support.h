// Helpers of the capture suites: making and reading images with ffmpeg, serving the fixture
// shop on 127.0.0.1, running the crawl through the command harness.
#pragma once

#include "commands/composition/media_fixtures.h"
#include "platform/process.h"
#include "platform/runtime.h"
#include "support/loopback_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace lf::test {

struct ImageSize {
  int width = 0;
  int height = 0;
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

// What an endless answer has sent so far, in bytes.
using SentBytes = std::shared_ptr<std::atomic<std::uint64_t>>;

// Set once the client has hung up on an answer: a write of it failed before its end.
using HungUp = std::shared_ptr<std::atomic<bool>>;

// Answers without end: `chunk` again and again in chunked encoding, for as long as the client
// reads. A guard ends the answer once `end` bytes are sent (512 MiB unless told), so that a client
// without a cap cannot take the test machine's memory (it then reads a body far past any cap).
inline void answer_endlessly(httplib::Response& response, const std::string& content_type,
                             std::string chunk, SentBytes sent, HungUp hung_up = nullptr,
                             std::uint64_t end = std::uint64_t{512} << 20) {
  response.set_chunked_content_provider(
      content_type,
      [chunk = std::move(chunk), sent, hung_up, end](std::size_t, httplib::DataSink& sink) {
        if (*sent >= end) {
          sink.done();
          return true;
        }
        if (!sink.write(chunk.data(), chunk.size())) {
          if (hung_up) *hung_up = true;
          return false;
        }
        *sent += chunk.size();
        return true;
      });
}

// An answer a little past `cap` (less than a chunk), ending there: a client that reads on past its
// cap gets it whole, however much of it the sockets' buffers held.
inline void answer_past(httplib::Response& response, const std::string& content_type,
                        std::string chunk, SentBytes sent, std::uint64_t cap) {
  answer_endlessly(response, content_type, std::move(chunk), std::move(sent), nullptr, cap + 1);
}

// A picture a little past the cap of picture downloads (50 MiB): a download that read it whole
// would log its decode.
inline void answer_past_the_picture_cap(httplib::Response& response) {
  answer_past(response, "image/png",
              std::string("\x89PNG\r\n\x1a\n", 8) + std::string(65536, 'x'),
              std::make_shared<std::atomic<std::uint64_t>>(0), std::uint64_t{50} << 20);
}

// Whether the client hangs up within a time that a client that has let go never reaches (the
// server sees it at its next write, which fails at once).
inline bool hangs_up(const HungUp& hung_up) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!*hung_up && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return *hung_up;
}

// A server of endless answers waits for a client that a loaded machine holds up for a while, rather
// than cutting the body short after cpp-httplib's 5 s (which the client reads as a broken answer).
inline void wait_for_slow_readers(LoopbackServer& site) { site.server.set_write_timeout(120, 0); }

// Whether `error` is libcurl's total time-out striking before `cap` bytes of the body had arrived.
inline bool timed_out_short_of(const std::string& error, std::uint64_t cap) {
  static const std::regex pattern("Timeout was reached: .* with ([0-9]+) bytes received");
  std::smatch match;
  return std::regex_search(error, match, pattern) && std::stoull(match[1].str()) < cap;
}

// The error of a fetch of an endless body. On a loaded machine the fetch's total time-out may
// strike before the body reaches the cap, and such a run says nothing of the cap: it is run
// again, up to three times in all, `sent` counting each run afresh.
inline std::string endless_fetch_error(const std::function<std::string()>& fetch,
                                       const SentBytes& sent, std::uint64_t cap) {
  std::string error;
  for (int run = 0; run < 3; ++run) {
    *sent = 0;
    error = fetch();
    if (!timed_out_short_of(error, cap)) break;
  }
  return error;
}

// Writes one frame of the lavfi `source` (e.g. "color=c=red:s=64x64") through `filter` to `out`.
inline void make_image(const fs::path& out, const std::string& source,
                       const std::string& filter = "") {
  std::vector<std::string> args = {"-f", "lavfi", "-i", source};
  if (!filter.empty()) args.insert(args.end(), {"-vf", filter});
  args.insert(args.end(), {"-frames:v", "1", out.string()});
  ffmpeg_make(std::move(args));
}

// Stacks lavfi sources top to bottom into one rgb24 PNG.
inline void make_stacked_image(const fs::path& out, const std::vector<std::string>& sources) {
  std::vector<std::string> args;
  std::string graph;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    args.insert(args.end(), {"-f", "lavfi", "-i", sources[i] + ",format=rgb24"});
    graph += "[" + std::to_string(i) + ":v]";
  }
  graph += "vstack=inputs=" + std::to_string(sources.size()) + ",format=rgb24";
  args.insert(args.end(), {"-filter_complex", graph, "-frames:v", "1", out.string()});
  ffmpeg_make(std::move(args));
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
  auto run = run_task(run_process(
      "ffmpeg", {"-v", "error", "-i", image.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}));
  EXPECT_TRUE(run.succeeded()) << run.err;
  return run.out;
}

// Serves the shop fixture (a tall page with lazy sections, prices, ratings and colours) with its
// pictures, made here: three large enough to keep and a small logo.
inline void serve_shop(LoopbackServer& site, const fs::path& scratch) {
  const fs::path img = scratch / "shop-img";
  fs::create_directories(img);
  make_image(img / "hero.png", "testsrc2=s=1200x700");
  make_image(img / "photo.jpg", "mandelbrot=s=800x600");
  make_image(img / "gallery.png", "testsrc=s=640x480");
  make_image(img / "logo.png", "color=c=0x4f46e5:s=48x48");
  site.server.set_mount_point("/img", img.string());
  site.server.set_mount_point("/", (fixtures_dir() / "sites" / "shop").string());
  site.start();
}

// Runs `lumaframe-invoke command args` with PATH and TMPDIR as given.
inline HarnessRun run_harness(const std::string& command, const nlohmann::json& args,
                              const std::string& path_env, const fs::path& tmpdir) {
  const InvokeRun invoked =
      run_invoke(command, args.dump(), {"PATH=" + path_env, "TMPDIR=" + tmpdir.string()});
  HarnessRun run;
  run.exit_code = invoked.exit_code;
  run.stderr_text = invoked.stderr_text;
  for (const auto& event : invoked.events) run.progress.push_back(nlohmann::json::parse(event));
  run.ok = invoked.answer_kind == "ok";
  if (run.ok)
    run.value = nlohmann::json::parse(invoked.answer);
  else if (invoked.answer_kind == "err")
    run.error = nlohmann::json::parse(invoked.answer).get<std::string>();
  return run;
}

// A folder holding links to ffmpeg and ffprobe only: a PATH without any browser.
inline fs::path tools_only_path(const fs::path& scratch) {
  const fs::path folder = scratch / "tools-only";
  fs::create_directories(folder);
  for (const char* tool : {"ffmpeg", "ffprobe"})
    if (auto found = find_on_path(tool); found && !fs::exists(folder / tool))
      fs::create_symlink(*found, folder / tool);
  return folder;
}

// PATH for the real browser (with the root wrapper first when running as root).
inline std::string browser_path() {
  if (running_as_root()) return path_with_first(stand_ins_dir() / "root-browser");
  const char* path = std::getenv("PATH");
  return path ? path : "/usr/bin:/bin";
}

// A browser that cannot serve the DevTools protocol (it quits at once when asked to) but takes
// its own screenshots, then exits with status 3; it records every command line it gets.
inline std::filesystem::path screenshot_only_browser(const std::filesystem::path& scratch) {
  const auto folder = scratch / "screenshot-only";
  std::filesystem::create_directories(folder);
  const std::string real = running_as_root()
                               ? (stand_ins_dir() / "root-browser" / "chromium").string()
                               : "/usr/bin/chromium";
  write_text(
      folder / "chromium",
      "#!/bin/sh\n"
      "printf '%s\\n' \"$@\" >> '" +
          (scratch / "calls.txt").string() +
          "'\n"
          "echo --- >> '" +
          (scratch / "calls.txt").string() +
          "'\n"
          "for a in \"$@\"; do [ \"$a\" = --remote-debugging-port=0 ] && exit 1; done\n"
          "'" +
          real +
          "' \"$@\" >/dev/null 2>&1\n"
          "exit 3\n");
  chmod((folder / "chromium").c_str(), 0755);
  return folder;
}

// The private temporary folder the program (run with TMPDIR=`tmpdir`) makes for this user.
inline fs::path private_temp_in(const fs::path& tmpdir) {
  return tmpdir / ("lumaframe-" + std::to_string(::geteuid()));
}
inline fs::path shots_in(const fs::path& tmpdir) {
  return private_temp_in(tmpdir) / "lumaframe_shots";
}

// Whether ffmpeg decodes the whole image without a complaint.
inline bool decodes_whole(const fs::path& image) {
  auto run = run_task(run_process("ffmpeg", {"-v", "error", "-i", image.string(), "-f", "null", "-"}));
  return run.succeeded() && run.err.empty();
}

}  // namespace lf::test
