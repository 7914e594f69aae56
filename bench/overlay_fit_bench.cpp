// Building the overlays of a long narration: 1,500 subtitles, each measured with its fonts and
// fitted to the frame, at 16:9 and 9:16. Prints the best and median of 7 runs per size, first for
// the usual mix of texts, then for subtitles mixing scripts that no one font covers (drawn in runs
// of several fonts).
//
// With `--graph COUNT TEXT` it prints instead the filter graph "[0:v]...[o]" of COUNT subtitles of
// TEXT in a 1080x1920 video, for overlay_graph_bench.sh to time in ffmpeg.
#include "commands/composition/overlays.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void run(const char* name, const std::vector<const char*>& texts) {
  using namespace lf;
  for (auto [width, height] : {std::pair{1920, 1080}, std::pair{1080, 1920}}) {
    ScenePlan plan;
    plan.output_width = width;
    plan.output_height = height;
    plan.title = "Everything you need to run a modern online store, in one place";
    plan.intro_seconds = 2;
    plan.site_text = "extraordinarily-long-brand-names-for-stores.exa\u2026";
    plan.outro_seconds = 2.5;
    std::vector<TimedCue> cues;
    for (int i = 0; i < 1500; ++i)
      cues.push_back({texts[i % texts.size()], i * 0.25, i * 0.25 + 0.2});
    std::vector<double> ms;
    std::size_t filters = 0;
    for (int round = 0; round < 7; ++round) {
      auto start = std::chrono::steady_clock::now();
      filters = build_overlays(plan, 400, cues, ComposeRequest{}).size();
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                             start)
                       .count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%s %dx%d: %zu filters, best %.1f ms, median %.1f ms\n", name, width, height,
                filters, ms.front(), ms[ms.size() / 2]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--graph") == 0) {
    lf::ScenePlan plan;
    std::vector<lf::TimedCue> cues;
    for (int i = 0; i < std::atoi(argv[2]); ++i)
      cues.push_back({argv[3], i * 0.25, i * 0.25 + 0.2});
    std::string graph;
    for (const auto& filter : lf::build_overlays(plan, 400, cues, lf::ComposeRequest{}))
      graph += (graph.empty() ? "" : ",") + filter;
    std::printf("[0:v]%s[o]", graph.c_str());
    return 0;
  }
  run("usual", {"FREE SHIPPING ON EVERY ORDER OVER FIFTY DOLLARS THIS MONTH",
                "The quick brown fox jumps over the lazy dog, again and again.",
                "【期間限定】全品送料無料！詳しくはこちら：「新しい体験」をお届けします。",
                "$9.99 · ★ 4.8。", "🚀 Launch day 🔥 everything is 50% off"});
  run("mixed", {"日本語のセール と العربية الجديدة mixed 「引用」 עברית",
                "한국어 제목 — مرحبا بكم في متجرنا 50% off"});
}
