// The page in the program's own window (WebKitGTK) as a person sees it, at the default and the
// smallest window size in every UI language: no text runs past its box, is cut short or breaks
// inside a word, and the open language list shows every language whole; without ffmpeg, the
// banner of missing tools reads whole in every language. The screenshots go to
// test-artifacts/layout/ for a person to look at.
#include "app_window_fixture.h"
#include "popup_list.h"
#include "shell_program.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>

namespace lf::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

const char* const LANGUAGES[] = {"en", "zh", "ja", "ko", "de", "fr", "es", "pt"};

struct Size {
  int width, height;
};

std::string size_text(const Size& size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

const Size SIZES[] = {{1200, 800}, {900, 600}};

class AppLayout : public AppWindow, public ::testing::WithParamInterface<Size> {
 protected:
  bool sends_real_input() const override { return true; }
  std::string size_name() const { return size_text(GetParam()); }
};

std::string lines(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) out += t + "\n";
  return out;
}

TEST_P(AppLayout, TextsFitTheirBoxesWholeAndUnbrokenInEveryLanguage) {
  ASSERT_NO_FATAL_FAILURE(resize_to(GetParam().width, GetParam().height));
  // The tallest sidebar, which scrolls: the code row open under the e-mail field.
  set_value("loginEmail", "someone@example.com");
  click("sendCodeBtn");
  ASSERT_TRUE(wait_page(view, visible("codeRow"), 30s)) << log_text();
  // The panels that work fills, shown empty, so that their texts are measured too.
  page_json(view,
            "['crawlResult', 'scriptResult', 'scriptEditedBar', 'byokSettings', 'voiceResult',"
            " 'videoResult'].forEach(id => document.getElementById(id).classList.remove('hidden'))");
  const std::string probe =
      "(" + read_text(source_dir() / "ui" / "test" / "layout_probe.js") + ")()";

  std::vector<std::string> problems;
  for (const char* lang : LANGUAGES) {
    ASSERT_NO_FATAL_FAILURE(use_language(lang));
    for (int step = 1; step <= 4; ++step) {
      click("step-" + std::to_string(step) + "-btn");
      const std::string where = size_name() + " " + lang + " step " + std::to_string(step);
      const auto found = page_json(view, probe);
      ASSERT_TRUE(found) << "the probe failed in the page at " << where;
      for (const auto& problem : json::parse(*found)) problems.push_back(where + ": " + problem.get<std::string>());
      shoot("layout/window_" + size_name() + "_" + lang + "_step" + std::to_string(step));
    }
  }
  EXPECT_TRUE(problems.empty()) << lines(problems);
}

TEST_P(AppLayout, TheOpenLanguageListShowsEveryLanguageWhole) {
  ASSERT_NO_FATAL_FAILURE(resize_to(GetParam().width, GetParam().height));
  std::vector<std::string> problems;
  for (const char* lang : LANGUAGES) {
    ASSERT_NO_FATAL_FAILURE(use_language(lang));
    pointer_click(element_point("#langSelect"), 1);
    ASSERT_TRUE(spin_until([] { return shown_popup_list().has_value(); }, 20s)) << lang;
    spin_for(1000ms);  // for the picture: the page under the list repaints
    save_screen_png(ARTIFACTS / "layout" / ("window_" + size_name() + "_" + lang + "_language_list.png"));
    const PopupList list = *shown_popup_list();
    EXPECT_EQ(list.rows.size(), std::size(LANGUAGES)) << lang;
    for (const auto& row : list.rows)
      if (row.top < 0 || row.top + row.height > list.visible_height)
        problems.push_back(size_name() + " " + lang + ": \"" + row.text + "\" at " +
                           std::to_string(row.top) + "+" + std::to_string(row.height) +
                           " in a list " + std::to_string(list.visible_height) + " tall");
    GdkWindow* root = gdk_get_default_root_window();
    EXPECT_TRUE(list.on_screen.x >= 0 && list.on_screen.y >= 0 &&
                list.on_screen.x + list.on_screen.width <= gdk_window_get_width(root) &&
                list.on_screen.y + list.on_screen.height <= gdk_window_get_height(root))
        << lang;
    key_tap(XK_Escape);
    ASSERT_TRUE(spin_until([] { return !shown_popup_list().has_value(); }, 20s)) << lang;
  }
  EXPECT_TRUE(problems.empty()) << lines(problems);
}

// The program started without a working ffmpeg: the page's banner of missing tools, written in
// each UI language as the page starts in it.
class MissingToolsBanner : public AppWindow, public ::testing::WithParamInterface<Size> {
 protected:
  void SetUp() override {
    // An ffmpeg that does not run, first on PATH (the desktop puts its stand-ins before it).
    const fs::path folder = scratch.path / "no-ffmpeg";
    fs::create_directories(folder);
    std::ofstream(folder / "ffmpeg") << "#!/bin/sh\nexit 127\n";
    fs::permissions(folder / "ffmpeg", fs::perms::owner_all);
    no_ffmpeg_ = std::make_unique<ScopedEnv>("PATH", path_with_first(folder));
    AppWindow::SetUp();
  }
  void TearDown() override {
    AppWindow::TearDown();
    desktop.reset();  // its PATH goes back first, then this one
    no_ffmpeg_.reset();
  }

 private:
  std::unique_ptr<ScopedEnv> no_ffmpeg_;
};

TEST_P(MissingToolsBanner, DrawsEachLineWholeWithoutAGapInsideAWordInEveryLanguage) {
  const std::string size = size_text(GetParam());
  const std::string probe =
      "(" + read_text(source_dir() / "ui" / "test" / "layout_probe.js") + ")()";
  std::vector<std::string> problems;
  for (const char* lang : LANGUAGES) {
    ASSERT_NO_FATAL_FAILURE(use_language(lang));
    ASSERT_NO_FATAL_FAILURE(open_again());
    ASSERT_NO_FATAL_FAILURE(resize_to(GetParam().width, GetParam().height));
    ASSERT_TRUE(wait_page(view, "document.documentElement.lang === " + js(lang) +
                                    " && document.querySelectorAll('#envBannerItems li').length > 0",
                          60s))
        << lang;
    const auto items = page_json(
        view, "[...document.querySelectorAll('#envBannerItems li')].map((li) => li.textContent)");
    ASSERT_TRUE(items) << lang;
    const json banner = json::parse(*items);
    ASSERT_FALSE(banner.empty()) << lang;
    for (const auto& line : banner) EXPECT_EQ(line.get<std::string>().rfind("\u2022 ", 0), 0u) << line;
    const auto found = page_json(view, probe);
    ASSERT_TRUE(found) << "the probe failed in the page in " << lang;
    for (const auto& problem : json::parse(*found))
      problems.push_back(size + " " + lang + ": " + problem.get<std::string>());
    shoot("layout/banner_" + size + "_" + lang);
  }
  EXPECT_TRUE(problems.empty()) << lines(problems);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MissingToolsBanner, ::testing::ValuesIn(SIZES),
                         [](const auto& info) { return size_text(info.param); });
INSTANTIATE_TEST_SUITE_P(Sizes, AppLayout, ::testing::ValuesIn(SIZES),
                         [](const auto& info) { return size_text(info.param); });

}  // namespace
}  // namespace lf::test
