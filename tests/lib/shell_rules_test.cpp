// The shell's small rules: which links go to the desktop, which event names are delivered, the
// service base handed to the page, where the window may navigate, the page's content policy, the
// text a message box shows.
#include "lib/bridge.h"
#include "lib/content_policy.h"
#include "lib/dialogs.h"
#include "lib/links.h"
#include "lib/navigation_guard.h"
#include "lib/service_base.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace lf {
namespace {

TEST(Links, OnlyWebMailAndPhoneAddressesAreOpened) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/", true}, {"http://example.com/a?b#c", true},
      {"mailto:a@example.com", true}, {"tel:+123", true},
      {"file:///etc/passwd", false},  {"javascript:alert(1)", false},
      {"lumaframe://app/x", false},   {"HTTPS://EXAMPLE.COM", false},
      {"", false},                    {" https://example.com", false},
      {"-https://x", false},          {"ftp://example.com", false},
  };
  for (const auto& [url, openable] : cases) EXPECT_EQ(is_openable_link(url), openable) << url;
}

TEST(Events, NamesAreLettersDigitsAndFourMarks) {
  for (const char* ok : {"progress", "a-b/c:d_e", "X9"}) EXPECT_TRUE(is_valid_event_name(ok));
  for (const char* bad : {"", "pro gress", "a.b", "a\"b", "é", "a);alert(1"})
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
}

TEST(ServiceBase, DefaultOrTheEnvironmentWithoutATrailingSlash) {
  {
    test::ScopedEnv env("LUMAFRAME_SERVICE_URL", "");
    unsetenv("LUMAFRAME_SERVICE_URL");
    EXPECT_EQ(service_base_url(), "https://api.lumaframe.app");
  }
  {
    test::ScopedEnv env("LUMAFRAME_SERVICE_URL", "");
    EXPECT_EQ(service_base_url(), "https://api.lumaframe.app");
  }
  {
    test::ScopedEnv env("LUMAFRAME_SERVICE_URL", "http://127.0.0.1:8787/api//");
    EXPECT_EQ(service_base_url(), "http://127.0.0.1:8787/api");
  }
}

TEST(PageScript, CarriesTheServiceBaseAsAJsonString) {
  const std::string script = bridge_page_script("http://127.0.0.1:1/\"x\"</script>");
  EXPECT_EQ(script.find("__LUMAFRAME_SERVICE_BASE__"), std::string::npos);
  EXPECT_NE(script.find(R"(serviceBase: "http://127.0.0.1:1/\"x\"</script>")"),
            std::string::npos);
}

TEST(Navigation, TheMainFrameOnlyEverOpensTheAppPage) {
  using V = NavigationVerdict;
  const std::string app = "lumaframe://app/index.html";
  const struct {
    const char* current;
    const char* uri;
    bool new_window;
    V verdict;
  } cases[] = {
      // The first load: the app page only.
      {"", "lumaframe://app/index.html", false, V::allow},
      {"", "https://example.com/", false, V::refuse},
      {"", "lumaframe://other/index.html", false, V::refuse},
      {"", "lumaframe://application/", false, V::refuse},
      // Once it is shown, nothing replaces it: other sites, files, the app's own address.
      {app.c_str(), "https://example.com/", false, V::refuse},
      {app.c_str(), "file:///home/user/Videos/a.mp4", false, V::refuse},
      {app.c_str(), "about:blank", false, V::refuse},
      {app.c_str(), "lumaframe://app/index.html", false, V::refuse},
      {app.c_str(), "lumaframe://app/other.html", false, V::refuse},
      {app.c_str(), "lumaframe://app/other.html#a", false, V::refuse},
      // A jump within the page keeps it.
      {app.c_str(), "lumaframe://app/index.html#log", false, V::allow},
      // New-window requests: web, mail and phone addresses go to the desktop.
      {app.c_str(), "https://example.com/", true, V::open_on_desktop},
      {app.c_str(), "mailto:a@example.com", true, V::open_on_desktop},
      {app.c_str(), "tel:+1555", true, V::open_on_desktop},
      {app.c_str(), "file:///etc/passwd", true, V::refuse},
      {app.c_str(), "lumaframe://app/index.html", true, V::refuse},
  };
  for (const auto& c : cases)
    EXPECT_EQ(navigation_verdict(c.current, c.uri, c.new_window), c.verdict)
        << c.current << " -> " << c.uri << (c.new_window ? " (new window)" : "");
}

TEST(Navigation, MenuEntriesThatNavigateAreTheOnesRemoved) {
  for (auto a : {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                 WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
                 WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW})
    EXPECT_TRUE(is_navigation_menu_action(a)) << a;
  for (auto a : {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                 WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE,
                 WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
                 WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS})
    EXPECT_FALSE(is_navigation_menu_action(a)) << a;
}

TEST(ContentPolicy, NamesTheServiceOriginOnly) {
  // The origin as WebKit's fetches see it, and the connect-src source that lets the page reach
  // it: the origin itself, or the scheme alone where a policy has no form for the host.
  const struct {
    const char* base;
    const char* origin;
    const char* source;
  } cases[] = {
      {"https://api.lumaframe.app", "https://api.lumaframe.app", "https://api.lumaframe.app"},
      {"http://127.0.0.1:8787/api", "http://127.0.0.1:8787", "http://127.0.0.1:8787"},
      {"HTTPS://Api.Example.com:443/", "https://api.example.com", "https://api.example.com"},
      {"http://127.0.0.1:80/", "http://127.0.0.1", "http://127.0.0.1"},
      {"http://b\u00fccher.localhost:9/", "http://xn--bcher-kva.localhost:9",
       "http://xn--bcher-kva.localhost:9"},
      {"http://0x7f.1:9000", "http://127.0.0.1:9000", "http://127.0.0.1:9000"},
      // IPv6 literals, whatever their spelling, and hosts with characters a policy lacks.
      {"http://[::1]:9000/x", "http://[::1]:9000", "http:"},
      {"HTTP://[0:0:0:0:0:0:0:1]:9000/", "http://[::1]:9000", "http:"},
      {"https://[::1]", "https://[::1]", "https:"},
      {"http://[::ffff:127.0.0.1]:9000", "http://[::ffff:7f00:1]:9000", "http:"},
      {"http://a_b.example:9", "http://a_b.example:9", "http:"},
      {"http://a;b.example/", "http://a;b.example", "http:"},
      // Nothing WebKit could reach: no source at all.
      {"http://[fe80::1%25lo]:9000", "", ""},
      {"ftp://example.com", "", ""},
      {"not a url", "", ""},
      {"http://a.example; script-src *", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web_origin(c.base), c.origin) << c.base;
    const std::string policy = app_content_policy(c.base);
    const std::string connect =
        std::string("; connect-src 'self'") + (*c.source ? std::string(" ") + c.source : "") + ";";
    EXPECT_NE(policy.find(connect), std::string::npos) << c.base << ": " << policy;
    EXPECT_EQ(policy.find("script-src *"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("a;b"), std::string::npos) << policy;
  }
}

// An error text may hold a NUL (a path the page sent, quoted back whole): the box shows all of
// it, the NUL as a visible mark, never just the part before it.
TEST(MessageBoxes, ShowTheWholeTextEvenPastANul) {
  if (!std::getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr))
    GTEST_SKIP() << "no X display";
  const std::string message("read nofile\0.png: the path holds a NUL character", 48);
  show_alert(nullptr, message);
  std::string shown;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    if (!GTK_IS_MESSAGE_DIALOG(l->data)) continue;
    gchar* text = nullptr;
    g_object_get(l->data, "text", &text, nullptr);
    shown = text ? text : "";
    g_free(text);
    gtk_widget_destroy(GTK_WIDGET(l->data));
  }
  g_list_free(windows);
  EXPECT_EQ(shown, "read nofile\u2400.png: the path holds a NUL character");
}

}  // namespace
}  // namespace lf
