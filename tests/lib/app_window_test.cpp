// The program's own window, built in this process by the shell (the same webview, scheme, page
// and bridge the program shows), walked as a person walks it: real Chromium, ffmpeg, the speech
// stand-in, the script service stand-in and fixture sites on loopback, media played by WebKit.
#include "app_window_fixture.h"
#include "lib/app_config.h"
#include "lib/bridge.h"
#include "shell_program.h"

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

// ---- sign-in, whatever form the service address takes --------------------------------------

// The texts of the message boxes open now; each one is closed once read.
std::vector<std::string> take_message_boxes() {
  std::vector<std::string> texts;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
    gchar* text = nullptr;
    g_object_get(l->data, "text", &text, nullptr);
    texts.push_back(text ? text : "");
    g_free(text);
    gtk_widget_destroy(GTK_WIDGET(l->data));
  }
  g_list_free(windows);
  return texts;
}

struct ServiceAddress {
  const char* name;
  const char* host;     // where the stand-in listens
  const char* address;  // what the program is given, "{port}" standing for the stand-in's port
  bool reachable;       // false: no page can reach such an address, and the page says so
};
void PrintTo(const ServiceAddress& a, std::ostream* out) { *out << a.address; }

class SignInAt : public AppWindow, public ::testing::WithParamInterface<ServiceAddress> {
 protected:
  std::string service_host() const override { return GetParam().host; }
  std::string service_address() const override {
    std::string address = GetParam().address;
    address.replace(address.find("{port}"), 6, std::to_string(service->port()));
    return address;
  }
};

TEST_P(SignInAt, TheServiceAddressTheProgramIsGiven) {
  set_value("loginEmail", "Signer@Example.com");
  click("sendCodeBtn");
  if (!GetParam().reachable) {
    std::vector<std::string> boxes;
    ASSERT_TRUE(spin_until([&] { return !(boxes = take_message_boxes()).empty(); }, 30s));
    EXPECT_EQ(boxes[0].rfind("Could not send the code: ", 0), 0u) << boxes[0];
    EXPECT_EQ(service->request_count(), 0);
    return;
  }
  const bool sent = wait_page(view, visible("codeRow"), 30s);
  std::string boxes;
  for (const auto& text : take_message_boxes()) boxes += text + "\n";
  ASSERT_TRUE(sent) << service_address() << ": " << boxes << log_text();
  set_value("loginCode", "123456");
  click("verifyCodeBtn");
  ASSERT_TRUE(wait_page(view, visible("loggedCard"), 30s)) << log_text();
  EXPECT_EQ(page_json(view, "document.getElementById('loginEmailLabel').textContent"),
            "\"signer@example.com\"");
  shoot(std::string("signed_in_at_") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, SignInAt,
    ::testing::Values(
        ServiceAddress{"ipv6", "::1", "http://[::1]:{port}", true},
        ServiceAddress{"ipv6_spelt_out", "::1", "HTTP://[0:0:0:0:0:0:0:1]:{port}/", true},
        ServiceAddress{"ipv4_mapped", "127.0.0.1", "http://[::ffff:127.0.0.1]:{port}", true},
        ServiceAddress{"unicode_host", "127.0.0.1", "http://b\u00fccher.localhost:{port}", true},
        ServiceAddress{"hex_ipv4", "127.0.0.1", "http://0x7f.1:{port}/", true},
        ServiceAddress{"localhost", "127.0.0.1", "http://LOCALHOST:{port}/", true},
        ServiceAddress{"zone_id", "::1", "http://[::1%25lo]:{port}", false}),
    [](const auto& info) { return std::string(info.param.name); });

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

// Drags move the real pointer: these tests have an X server of their own.
class AppWindowUnderThePointer : public AppWindow {
 protected:
  bool sends_real_input() const override { return true; }
};

TEST_F(AppWindowUnderThePointer, DropsNeverNavigateAndTextStillLandsInAField) {
  page_json(view, "window.__keep = 'kept'");
  set_value("urlInput", "");
  gtk_window_present(GTK_WINDOW(window));
  spin_for(500ms);
  {
    // Text dropped into the address field lands there.
    DragSource words("", "https://dropped.example/page");
    pointer_drag(words.middle(), element_point("#urlInput"));
    wait_page(view, "document.getElementById('urlInput').value !== ''", 30s);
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

// ---- downloads -----------------------------------------------------------------------------

// The save dialog open now, if any.
GtkFileChooser* open_file_chooser() {
  GtkFileChooser* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l && !found; l = l->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      found = GTK_FILE_CHOOSER(l->data);
  g_list_free(windows);
  return found;
}

// A click on the dialog's button for `response` (Save or Cancel), as the user gives it.
void press_dialog_button(GtkFileChooser* chooser, GtkResponseType response) {
  gtk_button_clicked(
      GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), response)));
}

// Every file under `folder` that holds exactly `bytes`.
std::vector<fs::path> files_holding(const fs::path& folder, const std::string& bytes) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_regular_file(ec) && it->file_size(ec) == bytes.size() &&
        read_text(it->path()) == bytes)
      found.push_back(it->path());
  return found;
}

std::string listed(const std::vector<fs::path>& paths) {
  std::string out;
  for (const auto& p : paths) out += p.string() + " ";
  return out;
}

// The stock action of a context-menu entry, kept so that it can be picked once the menu shows.
struct MenuEntry {
  WebKitContextMenuAction wanted;
  GAction* action = nullptr;
  ~MenuEntry() {
    if (action) g_object_unref(action);
  }
};

gboolean remember_menu_entry(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                             WebKitHitTestResult*, gpointer data) {
  auto* entry = static_cast<MenuEntry*>(data);
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_get_stock_action(item) == entry->wanted && !entry->action)
      entry->action = G_ACTION(g_object_ref(webkit_context_menu_item_get_gaction(item)));
  }
  return FALSE;  // the menu shows as usual
}

// The popup menu open now, if any.
GtkMenuShell* open_popup_menu() {
  GtkMenuShell* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l && !found; l = l->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    if (child && GTK_IS_MENU(child) && gtk_widget_get_visible(child))
      found = GTK_MENU_SHELL(child);
  }
  g_list_free(windows);
  return found;
}

// A right click on the page element, as GTK hands a press and a release to the view.
void right_click(WebKitWebView* view, const json& at) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.x = at[0].get<double>();
    event->button.y = at[1].get<double>();
    event->button.button = 3;
    event->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

TEST_F(AppWindow, SavingAScreenshotThumbnailAsksWhereAndWritesOnlyThere) {
  // A screenshot shown as the page shows one: a PNG read back through the bridge as a data: URL
  // into a thumbnail. (Small, so that the name WebKit makes from its address fits a file name.)
  ScratchDir shots;
  const fs::path shot = shots.path / "full_page.png";
  GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 40);
  gdk_pixbuf_fill(pixels, 0x3366ccff);
  ASSERT_TRUE(gdk_pixbuf_save(pixels, shot.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixels);
  const std::string png = read_text(shot);
  const fs::path home = scratch.path;
  // Copies of the picture in the home folder (which holds the temporary folder, and so `shot`).
  auto copies_in_home = [&] {
    auto found = files_holding(home, png);
    std::erase(found, shot);
    return found;
  };
  ASSERT_EQ(page_json(view,
                      "(async () => { const img = document.createElement('img');"
                      " img.className = 'shot-thumb'; img.alt = 'shot';"
                      " img.src = await lumaframe.invoke('read_file_as_data_url', {path: " +
                          js(shot.string()) +
                          "}); document.getElementById('screenshotGrid').replaceChildren(img);"
                          " document.getElementById('crawlResult').classList.remove('hidden');"
                          " await img.decode(); return img.src.slice(0, 22); })()"),
            "\"data:image/png;base64,\"");

  // "Save Image As" from the thumbnail's own menu, as a person picks it; then the dialog.
  auto save_image_as = [&]() -> GtkFileChooser* {
    MenuEntry entry{WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK};
    const gulong id =
        g_signal_connect(view, "context-menu", G_CALLBACK(remember_menu_entry), &entry);
    right_click(view, element_middle("#screenshotGrid img"));
    GtkMenuShell* menu = nullptr;
    const bool shown = spin_until([&] { return (menu = open_popup_menu()) != nullptr; }, 30s);
    g_signal_handler_disconnect(view, id);
    EXPECT_TRUE(shown && entry.action) << "no menu with Save Image As on the thumbnail";
    if (!shown || !entry.action) return nullptr;
    gtk_menu_shell_deactivate(menu);
    g_action_activate(entry.action, nullptr);
    GtkFileChooser* chooser = nullptr;
    spin_until([&] {
      return (chooser = open_file_chooser()) != nullptr || !copies_in_home().empty();
    }, 60s);
    EXPECT_TRUE(chooser) << "saved without asking: " << listed(copies_in_home());
    return chooser;
  };

  // The page cannot save on its own: a download link it clicks writes nothing and asks nothing.
  page_json(view, "(() => { const a = document.createElement('a'); a.download = 'page.png';"
                  " a.href = document.querySelector('#screenshotGrid img').src;"
                  " document.body.appendChild(a); a.click(); a.remove(); return 0; })()");
  spin_for(2s);
  EXPECT_FALSE(open_file_chooser());
  EXPECT_TRUE(copies_in_home().empty()) << listed(copies_in_home());

  // Asked, then cancelled: nothing is written anywhere in the home folder.
  GtkFileChooser* chooser = save_image_as();
  ASSERT_TRUE(chooser);
  gchar* suggested = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(suggested, "download.png");
  g_free(suggested);
  // The screen with the dialog over the window, once both have painted.
  spin_for(1500ms);
  command_output("import -window root '" + (ARTIFACTS / "save_image_as_dialog.png").string() +
                 "' 2>&1");
  press_dialog_button(chooser, GTK_RESPONSE_CANCEL);
  spin_for(2s);
  EXPECT_FALSE(open_file_chooser());
  EXPECT_TRUE(copies_in_home().empty()) << listed(copies_in_home());

  // Asked, and a place chosen: the image is written there and nowhere else.
  chooser = save_image_as();
  ASSERT_TRUE(chooser);
  fs::create_directories(home / "Pictures");
  gtk_file_chooser_set_current_folder(chooser, (home / "Pictures").c_str());
  gtk_file_chooser_set_current_name(chooser, "kept.png");
  const fs::path kept = home / "Pictures" / "kept.png";
  // The dialog takes the folder once it has read it, as a person waits to see it.
  gchar* kept_uri = g_filename_to_uri(kept.c_str(), nullptr, nullptr);
  EXPECT_TRUE(spin_until([&] {
    gchar* chosen = gtk_file_chooser_get_uri(chooser);
    const bool ready = chosen && std::string(chosen) == kept_uri;
    g_free(chosen);
    return ready;
  }, 30s));
  g_free(kept_uri);
  press_dialog_button(chooser, GTK_RESPONSE_ACCEPT);
  EXPECT_TRUE(spin_until([&] { return read_text(kept) == png; }, 60s));
  EXPECT_EQ(listed(copies_in_home()), listed({kept}));
  EXPECT_EQ(uri(), app_config::START_URL);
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
