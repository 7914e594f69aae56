// The program's own window, built in this process by the shell (the same webview, scheme, page
// and bridge the program shows), walked as a person walks it: real Chromium, ffmpeg, the speech
// stand-in, the script service stand-in and fixture sites on loopback, media played by WebKit.
#include "app_window_fixture.h"
#include "lib/app_config.h"
#include "lib/bridge.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <vector>

namespace lf::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The standard output of a shell command line.
std::string command_output(const std::string& line) {
  std::string out;
  if (FILE* pipe = popen(line.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// ---- the four steps, in two UI languages --------------------------------------------------

struct Walk {
  const char* lang;
  const char* site;
  const char* ratio;
  int width, height;
};

class AppWalk : public AppWindow, public ::testing::WithParamInterface<Walk> {};

TEST_P(AppWalk, MakesAVideoThatPlaysInThePage) {
  const Walk w = GetParam();
  const std::string name = std::string("app_walk_") + w.lang;
  ASSERT_NO_FATAL_FAILURE(use_language(w.lang));
  ASSERT_NO_FATAL_FAILURE(sign_in());

  // ① crawl: the page summary and its screenshots, shown as pictures.
  ASSERT_NO_FATAL_FAILURE(crawl(w.site));
  click("step-1-btn");
  shoot(name + "_1_crawl");

  // ② script from the service.
  ASSERT_NO_FATAL_FAILURE(make_script());
  shoot(name + "_2_script");

  // ③ voice-over: its duration is the audio element's own.
  page_json(view, "document.getElementById('step-3-btn').click()");
  click("genVoiceBtn");
  ASSERT_TRUE(wait_page(view, visible("voiceResult"), 120s)) << log_text();
  const std::string voice_player = "document.getElementById('voicePlayer')";
  ASSERT_TRUE(wait_page(view, voice_player + ".readyState >= 1 || " + voice_player + ".error", 60s));
  const json audio = json::parse(page_json(view,
      "(() => { const a = document.getElementById('voicePlayer'); return {duration: a.duration,"
      " readyState: a.readyState, error: a.error && a.error.code,"
      " label: document.getElementById('audioDurLabel').textContent}; })()").value_or("{}"));
  ASSERT_TRUE(audio["duration"].is_number()) << audio << log_text();
  const double duration = audio["duration"].get<double>();
  EXPECT_GE(audio["readyState"].get<int>(), 1) << audio;
  EXPECT_TRUE(audio["error"].is_null()) << audio;
  char shown[32];
  std::snprintf(shown, sizeof shown, "%.1fs", duration);
  EXPECT_NE(audio["label"].get<std::string>().find(shown), std::string::npos) << audio;
  std::smatch m;
  const std::string log = log_text();
  ASSERT_TRUE(std::regex_search(log, m, std::regex(" \u2014 (/[^\\[]*?\\.mp3)"))) << log;
  const std::string measured = command_output(
      "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + m[1].str() + "'");
  ASSERT_FALSE(measured.empty()) << m[1];
  EXPECT_NEAR(duration, std::stod(measured), 0.2);
  shoot(name + "_3_voice");

  // ④ compose at the chosen size; the saved video plays in the page.
  page_json(view, "document.getElementById('step-4-btn').click()");
  page_json(view, std::string("document.querySelector('input[name=aspectRatio][value=\"") +
                      w.ratio + "\"]').click()");
  click("composeBtn");
  ASSERT_TRUE(wait_page(view, visible("videoResult") +
                                  " && document.getElementById('videoPlayer').src.startsWith('data:')",
                        300s))
      << log_text();
  const std::string player = "document.getElementById('videoPlayer')";
  ASSERT_TRUE(wait_page(view, player + ".readyState >= 2 || " + player + ".error", 60s));
  const json before = json::parse(page_json(view,
      "(async () => { const v = " + player + "; v.muted = true; let played = 'ok';"
      " try { await v.play(); } catch (e) { played = String(e); }"
      " return {played, readyState: v.readyState, error: v.error && [v.error.code, v.error.message],"
      " width: v.videoWidth, height: v.videoHeight, time: v.currentTime}; })()").value_or("{}"));
  EXPECT_EQ(before["played"], "ok") << before;
  EXPECT_TRUE(before["error"].is_null()) << before;
  EXPECT_GE(before["readyState"].get<int>(), 2) << before;
  EXPECT_EQ(before["width"], w.width) << before;
  EXPECT_EQ(before["height"], w.height) << before;
  const bool advanced = wait_page(
      view, player + ".currentTime > " + std::to_string(before["time"].get<double>() + 0.5), 20s);
  EXPECT_TRUE(advanced) << page_json(view, player + ".currentTime").value_or("?");
  shoot(name + "_4_video");

  // A frame of the saved file itself, for the person looking at the artifacts.
  const std::string final_log = log_text();
  if (std::regex_search(final_log, m, std::regex("(/[^\\[ ]*?\\.mp4)")))
    command_output("ffmpeg -v error -y -ss 2 -i '" + m[1].str() + "' -frames:v 1 '" +
                   (ARTIFACTS / (name + "_video_frame.png")).string() + "'");
  EXPECT_EQ(final_log.find("\u274c"), std::string::npos) << final_log;
}

INSTANTIATE_TEST_SUITE_P(Languages, AppWalk,
                         ::testing::Values(Walk{"en", "shop", "16:9", 1920, 1080},
                                           Walk{"ko", "korean", "9:16", 1080, 1920}),
                         [](const auto& info) { return std::string(info.param.lang); });

// A speech tool that ends well but writes no audio: the voice-over cannot be played in the page.
TEST_F(AppWindow, AVoiceOverThatCannotBePlayedFailsItsStep) {
  const fs::path tools = scratch.path / "broken-speech";
  fs::create_directories(tools);
  {
    std::ofstream script(tools / "edge-tts");
    script << "#!/bin/sh\nwhile [ $# -gt 0 ]; do\n"
              "  case \"$1\" in --write-media) printf 'not audio' > \"$2\";; --write-subtitles) : > \"$2\";; esac\n"
              "  shift\ndone\n";
  }
  fs::permissions(tools / "edge-tts", fs::perms::owner_all);
  ScopedEnv path("PATH", tools.string() + ":" + std::getenv("PATH"));

  ASSERT_NO_FATAL_FAILURE(sign_in());
  ASSERT_NO_FATAL_FAILURE(crawl("korean"));  // the smallest site: this test is about the voice
  ASSERT_NO_FATAL_FAILURE(make_script());
  click("step-3-btn");
  click("genVoiceBtn");
  ASSERT_TRUE(wait_page(view,
                        "!document.getElementById('genVoiceBtn').disabled &&"
                        " document.getElementById('logArea').textContent.includes('TTS failed')",
                        120s))
      << log_text();
  const json lines = json::parse(page_json(view,
      "[...document.querySelectorAll('#logArea > *')].map(n => n.textContent.replace(/^\\[[^\\]]*\\] /, ''))").value_or("[]"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().get<std::string>().rfind("\u274c TTS failed: the voice-over cannot be played (", 0), 0u) << lines;
  for (const auto& line : lines)
    EXPECT_EQ(line.get<std::string>().rfind("\u2705 Voiceover ready", 0), std::string::npos) << line;
  EXPECT_EQ(page_json(view, visible("step3")), "true");
  EXPECT_EQ(page_json(view, visible("step4")), "false");
  EXPECT_EQ(page_json(view, visible("voiceResult")), "false");
  shoot("app_voice_over_cannot_be_played");
}

// ---- the page never leaves the app ---------------------------------------------------------

TEST_F(AppWindow, NavigationsAwayFromTheAppAreRefused) {
  const std::string away = sites.site.url("/shop/away.html");
  page_json(view, "window.__keep = 'kept'");
  set_value("urlInput", "https://typed.example/");
  const struct {
    const char* what;
    std::string script;  // in the page; empty: from the window (as a drop or a reload does)
    bool load_away = false, reload = false;
  } attempts[] = {
      {"link to another site", "location.href = " + js(away)},
      {"file address", "location.assign('file:///etc/hostname')"},
      {"the app page again", "location.href = 'lumaframe://app/index.html'"},
      {"another page of the app", "location.href = 'lumaframe://app/other.html'"},
      {"reload", "location.reload()"},
      {"form to another site",
       "(() => { const f = document.createElement('form'); f.action = " + js(away) +
           "; document.body.appendChild(f); f.submit(); })()"},
      {"address loaded into the view", "", true},
      {"reload of the view", "", false, true},
  };
  for (const auto& a : attempts) {
    if (!a.script.empty()) page_json(view, "(" + a.script + ", 0)");
    if (a.load_away) webkit_web_view_load_uri(view, away.c_str());
    if (a.reload) webkit_web_view_reload(view);
    spin_for(1500ms);
    EXPECT_EQ(uri(), app_config::START_URL) << a.what;
    EXPECT_EQ(page_json(view, "window.__keep"), "\"kept\"") << a.what;
    EXPECT_EQ(page_json(view, "document.getElementById('urlInput').value"),
              "\"https://typed.example/\"")
        << a.what;
  }
  EXPECT_FALSE(sites.asked_for("/shop/away.html"));
}

// A window beside the app that a drag can start from, as a file manager or browser would be.
struct DragSource {
  GtkWidget* window = nullptr;
  std::string uri, text;

  DragSource(std::string u, std::string t) : uri(std::move(u)), text(std::move(t)) {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 80);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkTargetEntry targets[2];
    targets[0] = {const_cast<char*>("text/uri-list"), 0, 0};
    targets[1] = {const_cast<char*>("text/plain;charset=utf-8"), 0, 1};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, uri.empty() ? targets + 1 : targets,
                        uri.empty() ? 1 : 2, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(give_data), this);
    gtk_widget_show_all(window);
    spin_for(500ms);
  }
  ~DragSource() { gtk_widget_destroy(window); }
  static void give_data(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint,
                        gpointer self) {
    auto* s = static_cast<DragSource*>(self);
    if (info == 0) {
      gchar* uris[] = {s->uri.data(), nullptr};
      gtk_selection_data_set_uris(data, uris);
    } else {
      gtk_selection_data_set_text(data, s->text.c_str(), -1);
    }
  }
  ScreenPoint middle() { return screen_point(window, 60, 40); }
};

TEST_F(AppWindow, DropsNeverNavigateAndTextStillLandsInAField) {
  page_json(view, "window.__keep = 'kept'");
  set_value("urlInput", "");
  gtk_window_present(GTK_WINDOW(window));
  spin_for(500ms);
  {
    // Text dropped into the address field lands there.
    DragSource words("", "https://dropped.example/page");
    pointer_drag(words.middle(), element_point("#urlInput"));
    spin_for(1000ms);
  }
  EXPECT_EQ(page_json(view, "document.getElementById('urlInput').value"),
            "\"https://dropped.example/page\"");
  {
    // An address dropped on the page's heading.
    DragSource link(sites.site.url("/shop/dropped.html"), sites.site.url("/shop/dropped.html"));
    pointer_drag(link.middle(), element_point("h1"));
    spin_for(1500ms);
  }
  EXPECT_EQ(uri(), app_config::START_URL);
  EXPECT_EQ(page_json(view, "window.__keep"), "\"kept\"");
  EXPECT_FALSE(sites.asked_for("/shop/dropped.html"));
}

// ---- the context menu ----------------------------------------------------------------------

std::set<int> menu_actions(WebKitContextMenu* menu) {
  std::set<int> out;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next)
    out.insert(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(l->data)));
  return out;
}

gboolean record_menu_and_keep_it_closed(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                        WebKitHitTestResult*, gpointer seen) {
  *static_cast<std::optional<std::set<int>>*>(seen) = menu_actions(menu);
  return TRUE;
}

TEST_F(AppWindow, ContextMenuHasNoNavigationEntriesAndKeepsEditing) {
  std::optional<std::set<int>> seen;
  const gulong id =
      g_signal_connect(view, "context-menu", G_CALLBACK(record_menu_and_keep_it_closed), &seen);
  // The menus WebKit builds for the page itself and for a text field, handed to the window's
  // handlers as WebKit hands them. (A right click sent through the X server's test extension
  // raises no menu under Xvfb, so the menu is built here.)
  const std::set<int> navigation = {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
                                    WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                                    WEBKIT_CONTEXT_MENU_ACTION_STOP,
                                    WEBKIT_CONTEXT_MENU_ACTION_RELOAD};
  const std::vector<std::vector<WebKitContextMenuAction>> menus = {
      {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
       WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
      {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
       WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE,
       WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
       WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
       WEBKIT_CONTEXT_MENU_ACTION_RELOAD}};
  for (const auto& actions : menus) {
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (auto action : actions)
      webkit_context_menu_append(menu, action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                           ? webkit_context_menu_item_new_separator()
                                           : webkit_context_menu_item_new_from_stock_action(action));
    seen.reset();
    gboolean handled = FALSE;
    g_signal_emit_by_name(view, "context-menu", menu, nullptr, nullptr, &handled);
    ASSERT_TRUE(seen.has_value());
    for (int action : navigation) EXPECT_EQ(seen->count(action), 0u) << "action " << action;
    if (actions.size() > 4) {
      // The editing entries stay, with no separator left hanging at the end.
      for (auto kept : {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL})
        EXPECT_EQ(seen->count(kept), 1u) << "action " << kept;
      GList* last = g_list_last(webkit_context_menu_get_items(menu));
      ASSERT_TRUE(last);
      EXPECT_FALSE(webkit_context_menu_item_is_separator(WEBKIT_CONTEXT_MENU_ITEM(last->data)));
    }
    g_object_unref(menu);
  }
  g_signal_handler_disconnect(view, id);
}

// ---- the page's content policy ---------------------------------------------------------------

TEST_F(AppWindow, PageCarriesAPolicyThatAllowsItsOwnUseAndNoFrames) {
  const json policy = json::parse(page_json(view,
      "fetch('/index.html').then(r => r.headers.get('content-security-policy'))").value_or("null"));
  ASSERT_TRUE(policy.is_string()) << "no Content-Security-Policy on the app page";
  const std::string text = policy.get<std::string>();
  for (const std::string part : {"default-src 'self'", "frame-src 'none'", "child-src 'none'",
                                 "object-src 'none'", "frame-ancestors 'none'"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  EXPECT_NE(text.find("connect-src 'self' " + service->base_url()), std::string::npos) << text;

  // A frame of another origin does not load, whatever asks for it.
  page_json(view,
            "(window.__violations = [], document.addEventListener('securitypolicyviolation',"
            " e => __violations.push(e.effectiveDirective)), 0)");
  page_json(view, "(() => { const f = document.createElement('iframe'); f.src = " +
                      js(sites.site.url("/shop/framed.html")) +
                      "; document.body.appendChild(f); return 0; })()");
  ASSERT_TRUE(wait_page(view, "__violations.length > 0", 10s));
  EXPECT_EQ(page_json(view, "__violations[0]"), "\"frame-src\"");
  spin_for(500ms);
  EXPECT_FALSE(sites.asked_for("/shop/framed.html"));

  // What the page uses still works: its own files, data: media (the walk plays both) and the
  // service (the walk signs in).
  EXPECT_EQ(page_json(view, "fetch('/index.html').then(r => r.status)"), "200");
}

// ---- the bridge answers only the app page's main frame -------------------------------------

// An app page holding a frame of another origin, served without the app's content policy so
// that the frame loads: the bridge alone has to keep the frame out.
void serve_framed_page(WebKitURISchemeRequest* request, gpointer) {
  static const std::string page = "<!doctype html><meta charset=utf-8><title>framed</title><h1>framed</h1>";
  GInputStream* stream = g_memory_input_stream_new_from_data(page.data(), page.size(), nullptr);
  webkit_uri_scheme_request_finish(request, stream, page.size(), "text/html");
  g_object_unref(stream);
}

TEST_F(AppWindow, AFrameOfAnotherOriginReachesNoCommand) {
  WebKitWebContext* bare = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(bare, app_config::ASSET_SCHEME, serve_framed_page,
                                         nullptr, nullptr);
  WebKitUserContentManager* content = make_bridge_content(*bridge);
  auto* framed = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", bare,
                                              "user-content-manager", content, nullptr));
  attach_bridge_view(*bridge, content, framed);
  g_object_unref(content);
  GtkWidget* holder = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(holder), 500, 400);
  gtk_container_add(GTK_CONTAINER(holder), GTK_WIDGET(framed));
  gtk_widget_show_all(holder);
  webkit_web_view_load_uri(framed, "lumaframe://app/framed.html");
  ASSERT_TRUE(wait_page(framed, "document.readyState === 'complete' && window.lumaframe", 30s));

  // The main frame's own calls work.
  EXPECT_NE(page_json(framed, "lumaframe.invoke('get_temp_dir')").value_or(""), "");
  page_json(framed, "(window.__got = [], lumaframe.listen('progress', p => __got.push(p)), 0)");
  const guint windows_before = g_list_length(gtk_window_list_toplevels());

  page_json(framed, "(() => { const f = document.createElement('iframe'); f.src = " +
                        js(sites.site.url("/frames/probe.html")) +
                        "; document.body.appendChild(f); return 0; })()");
  std::string seen;
  ASSERT_TRUE(spin_until(
      [&] {
        std::lock_guard<std::mutex> hold(sites.lock);
        for (const auto& p : sites.paths)
          if (p == "/frames/done") seen = "asked";
        return !seen.empty();
      },
      30s));
  spin_for(3s);
  // No channel to see, no command run (it would send progress), no box, no secret written.
  {
    std::lock_guard<std::mutex> hold(sites.lock);
    EXPECT_EQ(sites.frame_saw, "none");
  }
  EXPECT_EQ(page_json(framed, "__got.length"), "0");
  EXPECT_EQ(g_list_length(gtk_window_list_toplevels()), windows_before);
  EXPECT_EQ(page_json(framed, "lumaframe.secrets.get('frameKey')"), "null");
  gtk_widget_destroy(holder);
  g_object_unref(bare);
}

}  // namespace
}  // namespace lf::test
