// The crawl command end to end through the command harness: a fixture shop on 127.0.0.1 with
// real Chromium, the placeholder road without a browser, and a page that cannot be fetched.
#include "capture_test_support.h"
#include "commands/capture/crawl.h"
#include "commands/narration/narration_test_support.h"
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace lf {
namespace {

using nlohmann::json;
using test::HarnessRun;
using test::ScratchDir;

std::vector<unsigned> percents(const HarnessRun& run) {
  std::vector<unsigned> out;
  for (const auto& event : run.progress) {
    EXPECT_EQ(event.at("step"), "crawl");
    out.push_back(event.at("percent").get<unsigned>());
  }
  return out;
}

// How many pixels of the frame differ from its top-left pixel by more than a rounding error.
std::size_t pixels_off_background(const std::string& raw) {
  std::size_t count = 0;
  for (std::size_t p = 0; p + 2 < raw.size(); p += 3)
    for (int c = 0; c < 3; ++c)
      if (std::abs(static_cast<unsigned char>(raw[p + c]) - static_cast<unsigned char>(raw[c])) >
          3) {
        ++count;
        break;
      }
  return count;
}

TEST(CleanedText, JoinsTheTextsLineByLineAndTrimsTheWhole) {
  CrawlResult page;
  page.title = "A";
  page.h1 = "B";
  page.paragraphs = {"C", "D"};
  EXPECT_EQ(crawl_cleaned_text(page), "A\n\nB\nC\nD");

  CrawlResult spaced;
  spaced.title = "\u3000 Title ";
  spaced.h2s = {" one ", ""};
  spaced.paragraphs = {"last\n\u00a0"};
  EXPECT_EQ(crawl_cleaned_text(spaced), "Title \n\n\n one \n\nlast");
  EXPECT_EQ(crawl_cleaned_text(CrawlResult{}), "");
}

TEST(Crawl, ShopPageWithRealBrowser) {
  ScratchDir scratch;
  test::LoopbackServer site;
  test::serve_shop(site, scratch.path);
  const HarnessRun run = test::run_harness("crawl_url", {{"url", site.url("/")}, {"lang", "en"}},
                                           test::browser_path(), scratch.path);
  ASSERT_TRUE(run.ok) << run.error << "\n" << run.stderr_text;
  const json& result = run.value;

  EXPECT_EQ(percents(run), (std::vector<unsigned>{5, 40, 90, 100}));
  const auto shots = result.at("screenshot_paths").get<std::vector<std::string>>();
  const auto pictures = result.at("site_image_paths").get<std::vector<std::string>>();
  EXPECT_EQ(run.progress[2].at("message"), "Captured " + std::to_string(shots.size()) +
                                               " screenshots + " + std::to_string(pictures.size()) +
                                               " site images");
  EXPECT_EQ(run.progress[0].at("message"), "Fetching page text...");
  EXPECT_EQ(run.progress[1].at("message"), "Capturing screenshots (Edge headless)...");
  EXPECT_EQ(run.progress[3].at("message"), "Crawl complete");

  // The full page, taller than the viewport, then non-blank 9:16 crops of it.
  const auto folder = test::shots_in(scratch.path);
  ASSERT_GE(shots.size(), 2u) << run.stderr_text;
  EXPECT_EQ(shots[0], (folder / "full_page.png").string());
  const auto full = test::probe_size(shots[0]);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->width, 1280);
  EXPECT_GT(full->height, 3000);
  for (std::size_t i = 1; i < shots.size(); ++i) {
    EXPECT_EQ(std::filesystem::path(shots[i]).parent_path(), folder);
    const auto size = test::probe_size(shots[i]);
    ASSERT_TRUE(size) << shots[i];
    EXPECT_EQ(size->width, 1280);
    EXPECT_EQ(size->height, std::min(2275, full->height));
  }
  EXPECT_NE(run.stderr_text.find("[screenshot] CDP capture succeeded via "), std::string::npos);

  // The three large pictures of the page, converted; the 48-pixel logo is not among them.
  EXPECT_EQ(pictures.size(), 3u) << run.stderr_text;
  for (const auto& picture : pictures) {
    EXPECT_TRUE(std::filesystem::path(picture).filename().string().starts_with("site_"));
    const auto size = test::probe_size(picture);
    ASSERT_TRUE(size) << picture;
    EXPECT_GE(size->width, 360);
    EXPECT_GE(size->height, 240);
  }
  EXPECT_NE(run.stderr_text.find("[screenshot] usable site images: 3/"), std::string::npos);

  // The page's texts, highlights and colours.
  EXPECT_EQ(result.at("title"), "Glowline Desk Lamp");
  EXPECT_EQ(result.at("h1"), "Glowline Desk Lamp");
  EXPECT_EQ(result.at("description"),
            "A desk lamp that follows the sun, with warm light in the evening.");
  EXPECT_TRUE(result.at("cleaned_text")
                  .get<std::string>()
                  .starts_with("Glowline Desk Lamp\nA desk lamp that follows the sun"));
  const json& highlights = result.at("highlights");
  EXPECT_EQ(highlights.at("prices"), json({"$19/mo", "$29/mo", "$9/mo"}));
  EXPECT_EQ(highlights.at("ratings").at(0), "4.8/5");
  EXPECT_EQ(highlights.at("logos"), json({"Glowline logo"}));
  EXPECT_EQ(result.at("brand_colors").at(0), "#4F46E5");
}

TEST(Crawl, WithoutBrowserPaintsThreePlaceholderFrames) {
  ScratchDir scratch;
  test::LoopbackServer site;
  test::serve_shop(site, scratch.path);
  const HarnessRun run =
      test::run_harness("crawl_url", {{"url", site.url("/")}, {"lang", "en"}},
                        test::tools_only_path(scratch.path).string(), scratch.path);
  ASSERT_TRUE(run.ok) << run.error << "\n" << run.stderr_text;
  EXPECT_EQ(percents(run), (std::vector<unsigned>{5, 40, 60, 100}));
  EXPECT_EQ(run.progress[2].at("message"),
            "Browser unavailable \u2014 generating placeholder shots");

  const auto folder = test::shots_in(scratch.path);
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i)
    expected.push_back((folder / ("fallback_" + std::to_string(i) + ".png")).string());
  EXPECT_EQ(run.value.at("screenshot_paths"), json(expected));
  EXPECT_EQ(run.value.at("site_image_paths"), json::array());
  for (const auto& frame : expected) {
    const auto size = test::probe_size(frame);
    ASSERT_TRUE(size) << frame;
    EXPECT_EQ(size->width, 1080);
    EXPECT_EQ(size->height, 1920);
    EXPECT_GT(pixels_off_background(test::raw_rgb(frame)), 100u) << "no heading on " << frame;
  }
  // The page text still comes from the plain HTTP fetch.
  EXPECT_EQ(run.value.at("title"), "Glowline Desk Lamp");
}

TEST(Crawl, KoreanHeadingIsDrawnWithACjkFont) {
  ScratchDir scratch;
  test::LoopbackServer site;
  site.server.set_mount_point("/", (test::fixtures_dir() / "sites" / "korean").string());
  site.start();
  const HarnessRun run =
      test::run_harness("crawl_url", {{"url", site.url("/")}, {"lang", "ko"}},
                        test::tools_only_path(scratch.path).string(), scratch.path);
  ASSERT_TRUE(run.ok) << run.error << "\n" << run.stderr_text;
  EXPECT_EQ(run.value.at("h1"), "빛나는 책상 램프");
  EXPECT_EQ(run.stderr_text.find("WARNING: no font"), std::string::npos) << run.stderr_text;
  const auto frame = test::shots_in(scratch.path) / "fallback_1.png";
  EXPECT_GT(pixels_off_background(test::raw_rgb(frame)), 100u);
}

// A crawl whose browser has only its screenshot mode, and the shots it kept: full_page.png
// first, then its crops (none when it made placeholders instead, which fails the test).
struct ScreenshotModeCrawl {
  HarnessRun run;
  std::vector<std::string> shots;
};

ScreenshotModeCrawl crawl_in_screenshot_mode(const std::filesystem::path& scratch,
                                             const std::string& url) {
  const auto browser = test::screenshot_only_browser(scratch);
  ScreenshotModeCrawl crawl;
  crawl.run = test::run_harness("crawl_url", {{"url", url}, {"lang", "en"}},
                                browser.string() + ":" + test::tools_only_path(scratch).string(),
                                scratch);
  const HarnessRun& run = crawl.run;
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.stderr_text;
  if (!run.ok) return crawl;
  EXPECT_EQ(percents(run), (std::vector<unsigned>{5, 40, 90, 100})) << run.stderr_text;
  crawl.shots = run.value.at("screenshot_paths").get<std::vector<std::string>>();
  EXPECT_GE(crawl.shots.size(), 2u) << run.stderr_text;
  if (crawl.shots.empty() ||
      crawl.shots[0] != (test::shots_in(scratch) / "full_page.png").string()) {
    ADD_FAILURE() << "no full_page.png first among the shots\n" << run.stderr_text;
    crawl.shots.clear();
  }
  return crawl;
}

// A page that asks for the dark scheme and paints no background of its own: light text on the
// browser's dark canvas. The browser's screenshot mode leaves that canvas transparent; the crawl
// keeps the page as the browser shows it in a window, so it is neither blank nor white.
TEST(Crawl, DarkPageInScreenshotModeKeepsItsDarkCanvas) {
  ScratchDir scratch;
  test::LoopbackServer site;
  site.server.set_mount_point("/", (test::fixtures_dir() / "sites" / "dark").string());
  site.start();
  const auto [run, shots] = crawl_in_screenshot_mode(scratch.path, site.url("/"));
  ASSERT_GE(shots.size(), 2u);
  EXPECT_EQ(run.stderr_text.find("BLANK"), std::string::npos) << run.stderr_text;

  // The browser's own picture of the page, with nothing left transparent.
  const auto window = scratch.path / "window.png";
  {
    test::ScopedEnv path("PATH", test::browser_path());
    ProcessOptions options;
    options.time_limit = std::chrono::minutes(3);  // a browser that hangs fails the test
    auto shown = test::run_task(run_process(
        "chromium",
        {"--headless=new", "--disable-gpu", "--hide-scrollbars",
         "--user-data-dir=" + (scratch.path / "profile").string(), "--window-size=1280,900",
         "--screenshot=" + window.string(), site.url("/")},
        options));
    ASSERT_TRUE(std::filesystem::exists(window)) << shown.err;
  }
  const std::string canvas = test::raw_rgb(window).substr(0, 3);
  ASSERT_LT(static_cast<unsigned char>(canvas[0]), 64) << "the browser shows no dark canvas";
  for (const auto& shot : shots) {
    const std::string raw = test::raw_rgb(shot);
    ASSERT_GE(raw.size(), 3u);
    EXPECT_EQ(raw.substr(0, 3), canvas) << shot;  // the page's margin, top left
    std::size_t light = 0;
    for (std::size_t p = 0; p + 2 < raw.size(); p += 3) {
      auto channel = [&](std::size_t c) { return static_cast<unsigned char>(raw[p + c]); };
      if (channel(0) > 200 && channel(1) > 200 && channel(2) > 200) ++light;
    }
    EXPECT_GT(light, 1000u) << "no light text on " << shot;
  }
}

std::string read_bytes(const std::filesystem::path& path);

// A page in the browser's screenshot mode: what its head adds to a body of text (a shared one
// unless it has its own), and the canvas the DevTools capture of the same page shows. The
// cases with an exact colour also show it at the top left of every shot.
enum class Canvas { light, dark };

struct SchemePage {
  const char* name;
  const char* head;
  Canvas canvas;
  const char* body = nullptr;
  std::optional<std::array<unsigned char, 3>> exact = std::nullopt;
  const char* root = "";  // attributes of the html element besides its language
};

void PrintTo(const SchemePage& page, std::ostream* out) { *out << page.name; }

class CanvasInScreenshotMode : public testing::TestWithParam<SchemePage> {};

// The style sheets and pictures every page of the table may use.
void serve_scheme_site(test::LoopbackServer& site, const std::filesystem::path& scratch,
                       const std::string& html) {
  const std::string dark = ":root { color-scheme: dark }";
  const std::tuple<const char*, const char*, std::string> files[] = {
      {"/", "text/html", html},
      {"/layout.css", "text/css",
       "body { margin: 48px; font: 28px/1.5 sans-serif } h1 { font-size: 64px }"},
      {"/dark.css", "text/css", dark},
      {"/theme/dark.css", "text/css", dark},
      {"/static/site.css", "text/css", dark},
      {"/css/site.css", "text/css",
       "@import url(\"../theme/dark.css\");\nbody { font-family: system-ui, sans-serif }"},
      {"/css/chain1.css", "text/css", "@charset \"utf-8\";\n@import 'chain2.css';\na { color: #93c5fd }"},
      {"/css/chain2.css", "text/css", "@import url(/dark.css) screen;\nh1 { letter-spacing: -1px }"},
      {"/css/prefers-dark.css", "text/css",
       "@media (prefers-color-scheme: dark) {\n  :root { color-scheme: dark }\n  body { color: "
       "#e5e7eb }\n}\n"},
      {"/css/wide-dark.css", "text/css",
       "/* desktop */\n@media screen and (min-width: 1024px) { :root { color-scheme: dark } }"},
      {"/css/narrow-dark.css", "text/css",
       "@media (max-width: 640px) { :root { color-scheme: dark } }"},
      {"/css/theme.css", "text/css",
       "[data-theme=\"dark\"] { color-scheme: dark }\n[data-theme=\"light\"] { color-scheme: light }"},
      {"/css/layered.css", "text/css",
       "@layer reset, base, utilities;\n@layer base { html { color-scheme: dark } }\n"
       "@layer reset { html { color-scheme: light } }"},
      {"/css/nested.css", "text/css", "html { &.dark { color-scheme: dark; } }"},
      {"/css/override-light.css", "text/css", ":root { color-scheme: light }"},
      {"/css/wrong-type.css", "text/html", dark},
  };
  for (const auto& [path, type, body] : files)
    site.server.Get(path, [body, type](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, type);
    });
  site.server.Get("/css/missing.css", [dark](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(dark, "text/css");
  });
  // A dark photograph, and a white glow whose edges fade out.
  test::make_image(scratch / "dark-picture.png",
                   "gradients=s=1000x600:c0=0x0b1120:c1=0x1e293b:seed=7");
  test::make_image(scratch / "soft.png", "color=c=white:s=480x320",
                   "format=rgba,geq=r=255:g=255:b=255:a='255*max(0,1-hypot(X-240,Y-160)/160)'");
  for (const char* picture : {"dark-picture.png", "soft.png"}) {
    const std::string png = read_bytes(scratch / picture);
    site.server.Get(std::string("/") + picture,
                    [png](const httplib::Request&, httplib::Response& res) {
                      res.set_content(png, "image/png");
                    });
  }
}

// The top left pixel of a picture, and whether it is dark.
std::string corner(const std::string& raw) { return raw.substr(0, 3); }
bool is_dark(const std::string& pixel) {
  return pixel.size() == 3 && static_cast<unsigned char>(pixel[0]) < 0x80;
}

bool same_colour(const std::string& a, const std::string& b) {
  if (a.size() != 3 || b.size() != 3) return false;
  for (int c = 0; c < 3; ++c)
    if (std::abs(static_cast<unsigned char>(a[c]) - static_cast<unsigned char>(b[c])) > 3)
      return false;
  return true;
}

// The screenshot mode leaves the canvas transparent. Whether the dark scheme is asked for in the
// HTML or only in style sheets it links to or imports, the shots are kept on the canvas a window
// paints, as the DevTools capture of the same page shows it: the dark one under light text, white
// under dark text and under light translucent surfaces, the page's own colour where it paints one.
TEST_P(CanvasInScreenshotMode, KeepsTheShotsOnTheCanvasAWindowShows) {
  const SchemePage& page = GetParam();
  const char* shared_body =
      "<h1>Night Owl Reader</h1>"
      "<h2>A reading lamp for people who read after dark</h2>"
      "<p>Warm light for late chapters, dimmed to a glow when the story gets quiet.</p>"
      "<p>Clips to any book cover and charges from the same cable as your phone.</p>"
      "<p>Three levels of brightness, and a timer that fades the lamp as you fall asleep.</p>";
  const std::string html =
      std::string("<!DOCTYPE html><html lang=\"en\"") + page.root +
      "><head><meta charset=\"utf-8\">"
      "<title>Night Owl Reader</title><link rel=\"stylesheet\" href=\"/layout.css\">" +
      page.head + "</head><body>" + (page.body ? page.body : shared_body) + "</body></html>";
  ScratchDir scratch, reference;
  test::LoopbackServer site;
  serve_scheme_site(site, scratch.path, html);
  site.start();

  // The DevTools capture of the same page.
  const HarnessRun devtools = test::run_harness("crawl_url", {{"url", site.url("/")}, {"lang", "en"}},
                                                test::browser_path(), reference.path);
  ASSERT_TRUE(devtools.ok) << devtools.error << "\n" << devtools.stderr_text;
  ASSERT_NE(devtools.stderr_text.find("CDP capture succeeded"), std::string::npos);
  const std::string window = corner(test::raw_rgb(test::shots_in(reference.path) / "full_page.png"));
  ASSERT_EQ(is_dark(window), page.canvas == Canvas::dark) << "the DevTools capture differs";

  const auto [run, shots] = crawl_in_screenshot_mode(scratch.path, site.url("/"));
  ASSERT_GE(shots.size(), 2u);
  EXPECT_EQ(run.stderr_text.find("BLANK"), std::string::npos) << run.stderr_text;
  const std::string full_page = test::raw_rgb(shots[0]);
  EXPECT_TRUE(same_colour(corner(full_page), window))
      << "top left " << std::hex << +static_cast<unsigned char>(full_page[0]) << " against "
      << +static_cast<unsigned char>(window[0]) << "\n" << run.stderr_text;
  for (const auto& shot : shots) {
    const std::string raw = test::raw_rgb(shot);
    ASSERT_GE(raw.size(), 3u);
    if (page.exact)  // the page's margin, top left
      EXPECT_EQ(corner(raw), std::string(page.exact->begin(), page.exact->end())) << shot;
    EXPECT_GT(pixels_off_background(raw), 1000u) << "no text on " << shot;
  }
}

constexpr std::array<unsigned char, 3> dark_canvas{0x12, 0x12, 0x12};
constexpr std::array<unsigned char, 3> white{0xff, 0xff, 0xff};

// Light text, with no background of its own: the page counts on a dark canvas.
#define LIGHT_TEXT "<style>body { color: #e5e7eb }</style>"

INSTANTIATE_TEST_SUITE_P(
    Pages, CanvasInScreenshotMode,
    testing::Values(
        SchemePage{"dark_in_a_linked_style_sheet", "<link rel=\"stylesheet\" href=\"dark.css\">",
                   Canvas::dark, nullptr, dark_canvas},
        SchemePage{"dark_under_media",
                   "<style>@media screen { :root { color-scheme: dark } }</style>", Canvas::dark,
                   nullptr, dark_canvas},
        SchemePage{"dark_in_an_imported_style_sheet", "<style>@import url(\"dark.css\");</style>",
                   Canvas::dark, nullptr, dark_canvas},
        SchemePage{"dark_in_a_style_element", "<style>:root { color-scheme: dark }</style>",
                   Canvas::dark, nullptr, dark_canvas},
        SchemePage{"dark_in_a_meta_element", "<meta name=\"color-scheme\" content=\"dark\">",
                   Canvas::dark, nullptr, dark_canvas},
        SchemePage{"light_with_its_own_background",
                   "<style>body { background: #fdf6e3; color: #1f2937 }</style>", Canvas::light,
                   nullptr, std::array<unsigned char, 3>{0xfd, 0xf6, 0xe3}},
        SchemePage{"dark_text_on_no_background", "<style>body { color: #1f2937 }</style>",
                   Canvas::light, nullptr, white},
        // Each block a white rounded card holding dark text, with no background between them.
        SchemePage{"white_cards_on_no_background",
                   "<style>h1, h2, p { max-width: 900px; margin: 0 auto 48px; padding: 24px 48px;"
                   " background: #fff; color: #1f2937; border-radius: 24px }</style>",
                   Canvas::light, nullptr, white},
        // Light pages with translucent light surfaces: white, as in a window.
        SchemePage{"light_with_a_90_percent_white_header",
                   "<style>body { margin: 0; color: #111827 } header { position: sticky; top: 0;"
                   " height: 64px; background: rgba(255,255,255,.9); box-shadow: 0 1px 0 #e5e7eb }"
                   " main { padding: 48px }</style>",
                   Canvas::light,
                   "<header></header><main><h1>Ledgerly</h1><h2>Books that close themselves</h2>"
                   "<p>Invoices, receipts and bank lines matched while you sleep.</p>"
                   "<p>Month end in an afternoon, with every number traced to its source.</p>"
                   "</main>"},
        SchemePage{"light_with_an_85_percent_white_header",
                   "<style>body { margin: 0; color: #1f2937 } nav { height: 72px; background:"
                   " rgba(255,255,255,.85); backdrop-filter: blur(8px) } section { padding: 64px }"
                   "</style>",
                   Canvas::light,
                   "<nav></nav><section><h1>Pebble CRM</h1><p>Every customer, every call, on one"
                   " calm page.</p><p>Set up in ten minutes, no training needed.</p></section>"},
        SchemePage{"light_fading_to_slate_50",
                   "<style>body { margin: 0; color: #0f172a } .hero { padding: 96px 64px;"
                   " background: linear-gradient(rgba(248,250,252,0), #f8fafc) }</style>",
                   Canvas::light,
                   "<div class=\"hero\"><h1>Tidewater Tours</h1><p>Kayak trips along the quiet side"
                   " of the bay, small groups, local guides.</p><p>Book a morning paddle and be"
                   " back for lunch.</p></div>"},
        SchemePage{"light_with_a_pastel_radial_blob",
                   "<style>body { color: #312e81 } .blob { position: absolute; top: 0; right: 0;"
                   " width: 900px; height: 700px; background: radial-gradient(circle,"
                   " rgba(199,210,254,.8), rgba(199,210,254,0) 70%) }</style>",
                   Canvas::light,
                   "<div class=\"blob\"></div><h1>Lilac Studio</h1><p>Brand identities for small"
                   " bakeries, florists and bookshops.</p><p>Logos, menus, signs and the little"
                   " stickers on the paper bags.</p>"},
        SchemePage{"light_with_a_soft_edged_transparent_picture",
                   "<style>body { color: #111827 } img { display: block; margin: 24px 0 }</style>",
                   Canvas::light,
                   "<h1>Glowline Lamps</h1><img src=\"/soft.png\" width=\"480\" height=\"320\">"
                   "<p>Hand-blown shades that throw a soft light across the room.</p><p>Each one"
                   " signed by the glassblower who made it.</p>"},
        SchemePage{"light_with_60_percent_white_sections",
                   "<style>body { color: #1e293b } section { background: rgba(255,255,255,.6);"
                   " border-radius: 16px; padding: 32px; margin-bottom: 32px }</style>",
                   Canvas::light,
                   "<section><h1>Fieldnote</h1><p>A notebook app for botanists who work"
                   " offline.</p></section><section><h2>Sync when you are back</h2><p>Photos,"
                   " GPS tracks and sketches merge on their own.</p></section>"},
        SchemePage{"light_with_grey_text", "<style>body { color: #888 }</style>", Canvas::light},
        SchemePage{"light_though_dark_is_preferred_elsewhere",
                   "<link rel=\"stylesheet\" href=\"/css/prefers-dark.css\">"
                   "<style>body { color: #111827 }</style>",
                   Canvas::light},
        SchemePage{"light_with_a_dark_sheet_for_dark_preference",
                   "<link rel=\"stylesheet\" media=\"(prefers-color-scheme: dark)\""
                   " href=\"/dark.css\"><style>body { color: #111827 }</style>",
                   Canvas::light},
        SchemePage{"light_with_a_dark_sheet_for_phones",
                   "<link rel=\"stylesheet\" href=\"/css/narrow-dark.css\">"
                   "<style>body { color: #111827 }</style>",
                   Canvas::light},
        SchemePage{"light_with_a_dark_print_import",
                   "<style>@import url(/dark.css) print; body { color: #111827 }</style>",
                   Canvas::light},
        SchemePage{"light_overriding_a_dark_sheet",
                   "<link rel=\"stylesheet\" href=\"/dark.css\">"
                   "<link rel=\"stylesheet\" href=\"/css/override-light.css\">"
                   "<style>body { color: #111827 }</style>",
                   Canvas::light},
        SchemePage{"light_with_a_dark_sheet_not_served_as_css",
                   "<link rel=\"stylesheet\" href=\"/css/wrong-type.css\">"
                   "<style>body { color: #111827 }</style>",
                   Canvas::light},
        SchemePage{"light_with_a_dark_sheet_that_is_missing",
                   "<link rel=\"stylesheet\" href=\"/css/missing.css\">"
                   "<style>body { color: #111827 }</style>",
                   Canvas::light},
        // Dark pages whose scheme only their style sheets name.
        SchemePage{"dark_with_a_dark_picture",
                   "<link rel=\"stylesheet\" href=\"/dark.css\">" LIGHT_TEXT, Canvas::dark,
                   "<h1>Nightfall Audio</h1><p>Studio headphones tuned in a room with no"
                   " echoes.</p><img src=\"/dark-picture.png\" width=\"1000\" height=\"600\">"
                   "<p>Forty hours on a charge, folded flat in the case.</p><p>Cables, cushions"
                   " and the headband all replaceable by hand.</p>"},
        SchemePage{"dark_with_twenty_buttons_and_inputs",
                   "<link rel=\"stylesheet\" href=\"/dark.css\">" LIGHT_TEXT
                   "<style>button, input { display: block; margin: 8px 0; font-size: 20px }"
                   "</style>",
                   Canvas::dark,
                   "<h1>Console Settings</h1><p>Choose what the dashboard shows each"
                   " morning.</p>"
                   "<button>Save</button><input value=\"Alerts\"><button>Reset</button>"
                   "<input value=\"Region\"><button>Export</button><input value=\"Team\">"
                   "<button>Import</button><input value=\"Owner\"><button>Invite</button>"
                   "<input value=\"Budget\"><button>Archive</button><input value=\"Tags\">"
                   "<button>Restore</button><input value=\"Notes\"><button>Share</button>"
                   "<input value=\"Email\"><button>Print</button><input value=\"Phone\">"
                   "<button>Close</button><input value=\"Website\">"},
        SchemePage{"dark_in_a_sheet_imported_from_another_folder",
                   "<link rel=\"stylesheet\" href=\"/css/site.css\">" LIGHT_TEXT, Canvas::dark},
        SchemePage{"dark_at_the_end_of_an_import_chain",
                   "<link rel=\"stylesheet\" href=\"css/chain1.css\">" LIGHT_TEXT, Canvas::dark},
        SchemePage{"dark_on_wide_screens",
                   "<link rel=\"stylesheet\" href=\"/css/wide-dark.css\">" LIGHT_TEXT,
                   Canvas::dark},
        SchemePage{"dark_by_a_theme_attribute",
                   "<link rel=\"stylesheet\" href=\"/css/theme.css\">" LIGHT_TEXT, Canvas::dark,
                   nullptr, std::nullopt, " data-theme=\"dark\""},
        SchemePage{"dark_in_a_cascade_layer",
                   "<link rel=\"stylesheet\" href=\"/css/layered.css\">" LIGHT_TEXT, Canvas::dark},
        SchemePage{"dark_in_a_nested_rule",
                   "<link rel=\"stylesheet\" href=\"/css/nested.css\">" LIGHT_TEXT, Canvas::dark,
                   nullptr, std::nullopt, " class=\"js dark\""},
        SchemePage{"dark_under_a_base_address",
                   "<base href=\"/static/\"><link rel=\"stylesheet\" href=\"site.css\">" LIGHT_TEXT,
                   Canvas::dark}),
    [](const testing::TestParamInfo<SchemePage>& info) { return std::string(info.param.name); });

#undef LIGHT_TEXT

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The page's pictures load in the browser, but the downloads of them for the video go past their
// cap (one without end, one a little past it): they stop at the cap, the pictures are skipped and
// the crawl goes on as any other.
TEST(Crawl, EndlessPictureIsSkipped) {
  ScratchDir scratch;
  test::make_image(scratch.path / "photo.png", "testsrc2=s=800x600");
  const std::string png = read_bytes(scratch.path / "photo.png");
  auto sent = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto hung_up = std::make_shared<std::atomic<bool>>(false);
  test::LoopbackServer site;
  site.server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!DOCTYPE html><html><head><title>Endless picture</title></head><body>"
                    "<h1>A picture without end</h1><img src=\"/photo.png\" width=800 height=600>"
                    "<p>The picture above never ends for the video's downloader.</p>"
                    "<img src=\"/past-cap.png\" width=800 height=600></body></html>",
                    "text/html");
  });
  const auto picture = [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("User-Agent") !=
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36") {
      res.set_content(png, "image/png");  // the browser
      return;
    }
    if (req.path == "/past-cap.png") return test::answer_past_the_picture_cap(res);
    test::answer_endlessly(res, "image/png", png.substr(0, 8) + std::string(65536, 'x'), sent,
                           hung_up);
  };
  site.server.Get("/photo.png", picture);
  site.server.Get("/past-cap.png", picture);
  test::wait_for_slow_readers(site);
  site.start();

  const HarnessRun run = test::run_harness("crawl_url", {{"url", site.url("/")}, {"lang", "en"}},
                                           test::browser_path(), scratch.path);
  ASSERT_TRUE(run.ok) << run.error << "\n" << run.stderr_text;
  EXPECT_EQ(percents(run), (std::vector<unsigned>{5, 40, 90, 100}));
  EXPECT_EQ(run.value.at("h1"), "A picture without end");
  EXPECT_EQ(run.value.at("site_image_paths"), json::array());
  EXPECT_NE(run.stderr_text.find("[screenshot] usable site images: 0/2"), std::string::npos)
      << run.stderr_text;
  // Neither download was read whole (nothing came to be decoded), and the endless one was let go
  // before its end.
  EXPECT_EQ(run.stderr_text.find("[screenshot] site image "), std::string::npos)
      << run.stderr_text;
  EXPECT_TRUE(test::hangs_up(hung_up));
}

// A page without end is a body that cannot be read: the crawl's error, after one event. So is a
// page a little past the cap, which a crawl reading on past its cap would get whole.
TEST(Crawl, EndlessPageIsTheCrawlError) {
  ScratchDir scratch;
  auto sent = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto hung_up = std::make_shared<std::atomic<bool>>(false);
  const std::string chunk = "<p>" + std::string(65536, 'x') + "</p>";
  test::LoopbackServer site;
  site.server.Get("/", [&](const httplib::Request&, httplib::Response& res) {
    test::answer_endlessly(res, "text/html", chunk, sent, hung_up);
  });
  site.server.Get("/past-cap", [&](const httplib::Request&, httplib::Response& res) {
    test::answer_past(res, "text/html", chunk, sent, 64 * MIB);
  });
  test::wait_for_slow_readers(site);
  site.start();
  for (const std::string path : {"/", "/past-cap"}) {
    HarnessRun run;
    test::endless_fetch_error(
        [&] {
          *hung_up = false;
          run = test::run_harness("crawl_url", {{"url", site.url(path)}, {"lang", "en"}},
                                  test::tools_only_path(scratch.path).string(), scratch.path);
          return run.error;
        },
        sent, 64 * MIB);
    EXPECT_FALSE(run.ok) << path;
    // Only a machine too slow in every run may end at the fetch's time-out, short of the cap.
    EXPECT_TRUE(run.error == "response body larger than 64 MiB" ||
                test::timed_out_short_of(run.error, 64 * MIB))
        << path << ": " << run.error;
    EXPECT_EQ(percents(run), std::vector<unsigned>{5}) << path;
    // The crawl let go of the endless answer before its end rather than reading on (how much the
    // server had sent by then also counts what both sockets' buffers held, which load varies).
    if (path == "/") {
      EXPECT_TRUE(test::hangs_up(hung_up));
    }
  }
}

// Each heading holds every heading below it: 2,000 levels (46 KB) held 23 MB of headings, twice
// over in the answer (cleaned_text repeats them).
TEST(Crawl, NestedHeadingsAreCutAndTheCutIsLogged) {
  ScratchDir scratch;
  std::string page = "<title>Nested headings</title><body>";
  for (int i = 0; i < 2000; ++i) page += "<div><h2>level " + std::to_string(i) + " \u00E9t\u00E9 ";
  test::LoopbackServer site;
  site.server.Get("/", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "text/html; charset=utf-8");
  });
  site.start();
  const HarnessRun run =
      test::run_harness("crawl_url", {{"url", site.url("/")}, {"lang", "en"}},
                        test::tools_only_path(scratch.path).string(), scratch.path);
  ASSERT_TRUE(run.ok) << run.error << "\n" << run.stderr_text;
  EXPECT_LT(run.value.dump().size(), std::size_t{1} << 20);

  const auto h2s = run.value.at("h2s").get<std::vector<std::string>>();
  ASSERT_FALSE(h2s.empty());
  EXPECT_TRUE(h2s.front().starts_with("level 0 \u00E9t\u00E9  level 1 "))
      << h2s.front().substr(0, 40);
  std::size_t together = 0;
  std::size_t longest = 0;
  for (const auto& h2 : h2s) {
    longest = std::max(longest, h2.size());
    together += h2.size() + 1;
  }
  EXPECT_LE(longest, 32u << 10);
  EXPECT_LE(together, 256u << 10);
  EXPECT_EQ(run.value.at("title"), "Nested headings");

  std::size_t cut_lines = 0;
  for (std::size_t at = 0; (at = run.stderr_text.find("[crawl] page text cut", at)) !=
                           std::string::npos;
       ++at)
    ++cut_lines;
  EXPECT_EQ(cut_lines, 1u) << run.stderr_text;
}

TEST(Crawl, PageThatCannotBeFetchedFailsAfterOneEvent) {
  ScratchDir scratch;
  const HarnessRun run = test::run_harness(
      "crawl_url", {{"url", test::unreachable_base_url() + "/"}, {"lang", ""}},
      test::tools_only_path(scratch.path).string(), scratch.path);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_FALSE(run.error.empty());
  EXPECT_EQ(percents(run), std::vector<unsigned>{5});
}

}  // namespace
}  // namespace lf
