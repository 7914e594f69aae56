// The scheme a page's linked and imported style sheets ask for, fetched from a loopback server as
// the crawl fetches the page: what is fetched, in which order, and the bounds.
#include "commands/capture/style_sheet_scheme.h"

#include "platform/runtime.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <string>
#include <vector>

namespace lf {
namespace {

// On a strand, as every command runs.
template <class T>
T run_task(Task<T> task) {
  Runtime runtime(2);
  auto future = asio::co_spawn(runtime.task_executor(), std::move(task), asio::use_future);
  return future.get();
}

// A site whose sheets are served from `sheets`, every request noted.
struct SheetSite {
  test::LoopbackServer server;
  std::mutex mutex;
  std::vector<std::string> requested;
  std::vector<std::string> user_agents;

  explicit SheetSite(const std::vector<std::pair<std::string, std::string>>& sheets) {
    for (const auto& [path, css] : sheets)
      server.server.Get(path, [this, css](const httplib::Request& req, httplib::Response& res) {
        {
          std::lock_guard lock(mutex);
          requested.push_back(req.path);
          user_agents.push_back(req.get_header_value("User-Agent"));
        }
        res.set_content(css, "text/css");
      });
    server.start();
  }
};

PageStyleSheets linking(std::vector<std::string> hrefs) {
  PageStyleSheets page;
  for (auto& href : hrefs) page.sheets.push_back({true, std::move(href)});
  return page;
}

TEST(StyleSheetScheme, FetchesLinkedSheetsAndTheirImportsInCascadeOrder) {
  SheetSite site({{"/a/one.css", "@import 'two.css'; @import url(/three.css) print;"},
                  {"/a/two.css", "@import url(../four.css);"},
                  {"/four.css", ":root { color-scheme: dark }"},
                  {"/five.css", "p { color: red }"}});
  PageStyleSheets page = linking({"a/one.css", "/five.css"});
  page.sheets.insert(page.sheets.begin() + 1, {false, "@import url(/four.css) layer(base);"});
  EXPECT_EQ(run_task(style_sheet_scheme(site.server.url("/index.html"), "en", page)),
            ColorScheme::dark);
  EXPECT_EQ(site.requested, (std::vector<std::string>{"/a/one.css", "/a/two.css", "/four.css",
                                                      "/four.css", "/five.css"}));
  for (const auto& agent : site.user_agents) EXPECT_NE(agent.find("Mozilla/5.0"), std::string::npos);
}

// The page at /docs lands at /docs/: its "style.css" is /docs/style.css, as the browser reads
// it. A page whose sheets are named from the root is not fetched again.
TEST(StyleSheetScheme, PathRelativeSheetsAreReadWhereThePageLanded) {
  SheetSite site({{"/docs/style.css", ":root { color-scheme: dark }"},
                  {"/style.css", ":root { color-scheme: light }"}});
  site.server.server.Get("/docs", [&site](const httplib::Request&, httplib::Response& res) {
    {
      std::lock_guard lock(site.mutex);
      site.requested.push_back("/docs");
    }
    res.set_redirect("/docs/");
  });
  site.server.server.Get("/docs/", [&site](const httplib::Request&, httplib::Response& res) {
    {
      std::lock_guard lock(site.mutex);
      site.requested.push_back("/docs/");
    }
    res.set_content("<!doctype html><link rel=stylesheet href=style.css>", "text/html");
  });
  EXPECT_EQ(run_task(style_sheet_scheme(site.server.url("/docs"), "en", linking({"style.css"}))),
            ColorScheme::dark);
  EXPECT_EQ(site.requested, (std::vector<std::string>{"/docs", "/docs/", "/docs/style.css"}));
  site.requested.clear();
  EXPECT_EQ(run_task(style_sheet_scheme(site.server.url("/docs"), "en",
                                        linking({"/docs/style.css"}))),
            ColorScheme::dark);
  EXPECT_EQ(site.requested, (std::vector<std::string>{"/docs/style.css"}));
}

TEST(StyleSheetScheme, AnImportCycleEnds) {
  SheetSite site({{"/a.css", "@import 'b.css'; :root { color-scheme: dark }"},
                  {"/b.css", "@import 'a.css';"}});
  EXPECT_EQ(run_task(style_sheet_scheme(site.server.url("/"), "en", linking({"/a.css"}))),
            ColorScheme::dark);
  EXPECT_EQ(site.requested, (std::vector<std::string>{"/a.css", "/b.css"}));
}

// However many sheets a page links to, at most MAX_STYLE_SHEET_FETCHES are fetched; what the
// rest would say is not known, and the page keeps what the others say.
TEST(StyleSheetScheme, FetchesABoundedNumberOfSheets) {
  std::vector<std::pair<std::string, std::string>> sheets;
  std::vector<std::string> hrefs;
  for (int i = 0; i < 100; ++i) {
    const std::string path = "/s" + std::to_string(i) + ".css";
    sheets.push_back({path, i == 99 ? ":root { color-scheme: dark }" : "p { margin: 0 }"});
    hrefs.push_back(path);
  }
  SheetSite site(sheets);
  EXPECT_EQ(run_task(style_sheet_scheme(site.server.url("/"), "en", linking(hrefs))),
            ColorScheme::light);
  EXPECT_EQ(site.requested.size(), MAX_STYLE_SHEET_FETCHES);
}

TEST(StyleSheetScheme, WithoutAnAddressOnlyTheHtmlIsRead) {
  PageStyleSheets page = linking({"/dark.css"});
  page.sheets.push_back({false, "html { color-scheme: dark }"});
  EXPECT_EQ(run_task(style_sheet_scheme("file:///tmp/page.html", "en", page)), ColorScheme::dark);
  EXPECT_EQ(run_task(style_sheet_scheme("file:///tmp/page.html", "en", linking({"/dark.css"}))),
            ColorScheme::light);
}

}  // namespace
}  // namespace lf
