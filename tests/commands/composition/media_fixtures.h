// Small media made with ffmpeg for the composition tests, and frames read back from videos.
#pragma once

#include "support/test_env.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace lf::test {

inline void ffmpeg_make(std::vector<std::string> args) {
  args.insert(args.begin(), {"-y", "-v", "error"});
  auto outcome = run_task(run_process("ffmpeg", std::move(args)));
  ASSERT_TRUE(outcome.succeeded()) << outcome.err;
}

// A full-page "screenshot": red rises left to right, green top to bottom, blue fixed.
inline void make_screenshot(const std::filesystem::path& path, int width, int height) {
  ffmpeg_make({"-f", "lavfi", "-i",
               "color=c=black:s=" + std::to_string(width) + "x" + std::to_string(height) +
                   ":d=1,geq=r='X*255/W':g='Y*255/H':b=128",
               "-frames:v", "1", path.string()});
}

// A page picture: a pattern unlike the screenshot (blue across, red fixed low).
inline void make_picture(const std::filesystem::path& path) {
  ffmpeg_make({"-f", "lavfi", "-i", "color=c=black:s=400x300:d=1,geq=r=20:g='Y*255/H':b='X*255/W'",
               "-frames:v", "1", path.string()});
}

inline void make_tone(const std::filesystem::path& path, double seconds) {
  ffmpeg_make({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=" +
                                        std::to_string(seconds),
               path.string()});
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct Frame {
  int width = 0, height = 0;
  std::string rgb;  // rows of width x channels bytes
  int channels = 3;  // 1 in grey frames
  const unsigned char* at(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(rgb.data()) + (y * width + x) * channels;
  }
};

// The frame shown at `seconds`, optionally scaled down.
inline Frame frame_at(const std::filesystem::path& video, double seconds, int width, int height) {
  auto outcome = run_task(run_process(
      "ffmpeg", {"-v", "error", "-ss", std::to_string(seconds), "-i", video.string(),
                 "-frames:v", "1", "-vf",
                 "scale=" + std::to_string(width) + ":" + std::to_string(height), "-f", "rawvideo",
                 "-pix_fmt", "rgb24", "-"}));
  Frame frame{width, height, outcome.out};
  EXPECT_EQ(frame.rgb.size(), static_cast<std::size_t>(width * height * 3)) << outcome.err;
  frame.rgb.resize(static_cast<std::size_t>(width * height * 3));
  return frame;
}

// The pixels of rows [top, bottom) for which `test(r, g, b)` holds.
template <class Test>
int count_pixels(const Frame& f, int top, int bottom, Test test) {
  int count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < f.width; ++x) {
      auto p = f.at(x, y);
      if (test(p[0], p[1], p[2])) ++count;
    }
  return count;
}

// Mean absolute difference per byte.
inline double frame_difference(const Frame& a, const Frame& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i)
    sum += std::abs(static_cast<unsigned char>(a.rgb[i]) - static_cast<unsigned char>(b.rgb[i]));
  return sum / static_cast<double>(a.rgb.size());
}

// Standard deviation of the bytes: near 0 for a blank frame.
inline double frame_spread(const Frame& f) {
  double mean = 0, sq = 0;
  for (unsigned char c : f.rgb) mean += c;
  mean /= static_cast<double>(f.rgb.size());
  for (unsigned char c : f.rgb) sq += (c - mean) * (c - mean);
  return std::sqrt(sq / static_cast<double>(f.rgb.size()));
}

// One MD5 per video frame that ffmpeg makes from `args` (inputs and filters); the run must
// succeed without a word on standard error.
inline std::vector<std::string> frame_sums(std::vector<std::string> args) {
  args.insert(args.begin(), {"-v", "error"});
  args.insert(args.end(), {"-f", "framemd5", "-"});
  auto outcome = run_task(run_process("ffmpeg", std::move(args)));
  EXPECT_TRUE(outcome.succeeded()) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  std::vector<std::string> sums;
  std::stringstream in(outcome.out);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') sums.push_back(line.substr(line.rfind(',') + 1));
  return sums;
}

// A drawtext filter (its enable option last) redrawn so that it shows only in frame `frame` of a
// two-frames-a-second source.
inline std::string only_in_frame(const std::string& filter, std::size_t frame) {
  auto at = filter.rfind(":enable=");
  double t = static_cast<double>(frame) / 2;
  return filter.substr(0, at) + ":enable=between(t\\," + std::to_string(t - 0.1) + "\\," +
         std::to_string(t + 0.1) + ")";
}

// One grey frame per filter, each filter drawn alone on a `background` source of the given size
// (filter i in frame i), then one frame of the bare background.
inline std::vector<Frame> render_each(const std::vector<std::string>& filters, int width,
                                      int height, const std::string& background = "gray") {
  std::string graph = "[0:v]format=rgb24";
  for (std::size_t i = 0; i < filters.size(); ++i) graph += "," + only_in_frame(filters[i], i);
  graph += ",format=gray[o]";
  const double seconds = static_cast<double>(filters.size() + 1) / 2;
  auto outcome = run_task(run_process(
      "ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                 "color=c=" + background + ":s=" + std::to_string(width) + "x" +
                     std::to_string(height) + ":r=2:d=" + std::to_string(seconds),
                 "-filter_complex", graph, "-map", "[o]", "-f", "rawvideo", "-pix_fmt", "gray",
                 "-"}));
  EXPECT_TRUE(outcome.succeeded()) << outcome.err;
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<Frame> frames;
  for (std::size_t at = 0; at + size <= outcome.out.size(); at += size)
    frames.push_back({width, height, outcome.out.substr(at, size), 1});
  EXPECT_EQ(frames.size(), filters.size() + 1);
  return frames;
}

// ffprobe's value for one entry, e.g. ("stream=width", "v:0").
inline std::string probe(const std::filesystem::path& file, const std::string& entry,
                         const std::string& streams = "") {
  std::vector<std::string> args{"-v", "error"};
  if (!streams.empty()) args.insert(args.end(), {"-select_streams", streams});
  args.insert(args.end(), {"-show_entries", entry, "-of", "default=noprint_wrappers=1:nokey=1",
                           file.string()});
  auto outcome = run_task(run_process("ffprobe", std::move(args)));
  std::string out = outcome.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The encoded size, and the display aspect ratio the encoder was given.
inline void expect_video_size(const std::filesystem::path& video, const std::string& aspect,
                              const std::string& width, const std::string& height) {
  EXPECT_EQ(probe(video, "stream=width", "v:0"), width) << aspect;
  EXPECT_EQ(probe(video, "stream=height", "v:0"), height) << aspect;
  EXPECT_EQ(probe(video, "stream=display_aspect_ratio", "v:0"), aspect);
}

}  // namespace lf::test
