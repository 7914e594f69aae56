// Building the overlays of a long narration: 1,500 subtitles, each measured with its font and
// fitted to the frame, at 16:9 and 9:16. Prints the best and median of 7 runs per size.
#include "commands/composition/overlays.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main() {
  using namespace lf;
  const char* texts[] = {"FREE SHIPPING ON EVERY ORDER OVER FIFTY DOLLARS THIS MONTH",
                         "The quick brown fox jumps over the lazy dog, again and again.",
                         "【期間限定】全品送料無料！詳しくはこちら：「新しい体験」をお届けします。",
                         "$9.99 · ★ 4.8。", "🚀 Launch day 🔥 everything is 50% off"};
  for (auto [width, height] : {std::pair{1920, 1080}, std::pair{1080, 1920}}) {
    ScenePlan plan;
    plan.output_width = width;
    plan.output_height = height;
    plan.title = "Everything you need to run a modern online store, in one place";
    plan.intro_seconds = 2;
    plan.site_text = "extraordinarily-long-brand-names-for-stores.exa\u2026";
    plan.outro_seconds = 2.5;
    std::vector<TimedCue> cues;
    for (int i = 0; i < 1500; ++i) cues.push_back({texts[i % 5], i * 0.25, i * 0.25 + 0.2});
    std::vector<double> ms;
    std::size_t filters = 0;
    for (int run = 0; run < 7; ++run) {
      auto start = std::chrono::steady_clock::now();
      filters = build_overlays(plan, 400, cues, ComposeRequest{}).size();
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                             start)
                       .count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%dx%d: %zu filters, best %.1f ms, median %.1f ms\n", width, height, filters,
                ms.front(), ms[ms.size() / 2]);
  }
}
