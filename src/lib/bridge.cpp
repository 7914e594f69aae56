#include "lib/bridge.h"

#include "commands/surface/dispatch.h"
#include "lib/app_config.h"
#include "lib/bridge_relay.h"
#include "lib/bridge_script.h"
#include "lib/dialogs.h"
#include "lib/links.h"
#include "lib/main_thread.h"
#include "platform/json_text.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

namespace lf {
namespace {

using nlohmann::json;

// One webview's end of the channels; owned by its content manager.
struct ViewChannel {
  Bridge* bridge = nullptr;
  WebKitWebView* view = nullptr;
};

// A reference to a webview that a worker thread may hold: only the main thread turns it back
// into the view, and a closed view is simply gone.
using ViewLink = std::shared_ptr<GWeakRef>;

ViewLink link_to(WebKitWebView* view) {
  auto* ref = new GWeakRef;
  g_weak_ref_init(ref, view);
  return ViewLink(ref, [](GWeakRef* r) {
    g_weak_ref_clear(r);
    delete r;
  });
}

// The script world that holds the message channels. Only the relay script lives there, and
// only in the main frame of our own page, so frames (of any origin) have no channel to post on.
constexpr const char* BRIDGE_WORLD = "lumaframe-bridge";

std::string own_pages() { return std::string(app_config::ASSET_SCHEME) + "://app/"; }

// Only our own page reaches the back end: a page from anywhere else that the webview might
// show gets no answers and no commands run.
bool shows_own_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && std::string_view(uri).rfind(own_pages(), 0) == 0;
}

void run_in_page(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Answers travel as function arguments, not inside script source: a value of tens of megabytes
// (a data URL) compiled as one huge script takes seconds, while a string argument is copied
// across and parsed by the page's JSON parser. Arguments cannot carry a boolean, so each outcome
// has its own body. Text that is not JSON (a fault of ours) still settles the call, once.
constexpr const char* RESOLVE_BODY =
    "let v; try { v = JSON.parse(value); } catch (e) {"
    " window.__lumaframeResolve(id, false, 'invalid answer'); return; }"
    " window.__lumaframeResolve(id, true, v);";
constexpr const char* REJECT_BODY =
    "let v; try { v = JSON.parse(value); } catch (e) { v = 'invalid answer'; }"
    " window.__lumaframeResolve(id, false, v);";

// A string argument that borrows the text instead of copying it. `text` must be valid UTF-8
// without NUL bytes (GVariant's normal form for strings).
GVariant* string_argument(std::string text) {
  auto* owned = new std::string(std::move(text));
  return g_variant_new_from_data(
      G_VARIANT_TYPE_STRING, owned->c_str(), owned->size() + 1, TRUE,
      [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

bool is_utf8_text(const std::string& text) {
  return g_utf8_validate_len(text.data(), text.size(), nullptr);  // also false on a NUL byte
}

// Main thread: settles the page's promise `id`. `value_json` is JSON text in valid UTF-8.
void settle(const ViewLink& link, long long id, bool ok, std::string value_json) {
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(link.get()));
  if (!view) return;
  if (shows_own_page(view)) {
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert_value(&args, "id", g_variant_new_double(static_cast<double>(id)));
    g_variant_dict_insert_value(&args, "value", string_argument(std::move(value_json)));
    webkit_web_view_call_async_javascript_function(view, ok ? RESOLVE_BODY : REJECT_BODY, -1,
                                                   g_variant_dict_end(&args), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
  }
  g_object_unref(view);
}

// A resolver usable from any thread that answers at most once. The JSON check itself is left
// to the page's parser, which is many times faster on a large answer than a check here.
Resolver make_resolver(const ViewLink& link, long long id) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  return [link, id, answered](Answer answer) {
    if (answered->exchange(true)) return;
    if (!is_utf8_text(answer.json)) answer = Answer{false, json("invalid answer").dump()};
    post_to_main([link, id, answer = std::move(answer)]() mutable {
      settle(link, id, answer.ok, std::move(answer.json));
    });
  };
}

std::optional<long long> message_id(JSCValue* message) {
  JSCValue* id = jsc_value_object_get_property(message, "id");
  std::optional<long long> out;
  if (jsc_value_is_number(id)) {
    const double d = jsc_value_to_double(id);
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
      out = static_cast<long long>(d);
  }
  g_object_unref(id);
  return out;
}

// A string property as UTF-8. It is read through JSON: WebKit cuts a string short at a lone
// surrogate when it makes UTF-8 of it, but writes the surrogate as a \u escape in JSON, and that
// escape reads as U+FFFD, as the web platform writes such a string.
std::string string_property(JSCValue* message, const char* name) {
  JSCValue* value = jsc_value_object_get_property(message, name);
  std::string out;
  if (jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_json(value, 0);
    json read = text ? read_json_text(text) : json();
    if (read.is_string()) out = std::move(read.get_ref<std::string&>());
    g_free(text);
  }
  g_object_unref(value);
  return out;
}

ViewChannel* own_channel(gpointer data) {
  auto* channel = static_cast<ViewChannel*>(data);
  if (!channel->view || !shows_own_page(channel->view)) return nullptr;
  return channel;
}

GtkWindow* window_of(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// {id, name, args}, or {id, name, bytes: true} for a raw-bytes payload: one command call.
void on_invoke(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  ViewChannel* channel = own_channel(data);
  if (!channel) return;
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  const auto id = message_id(message);
  if (!id) return;

  CommandCall call;
  call.name = string_property(message, "name");
  call.app = bridge_app_handle(*channel->bridge);
  call.resolve = make_resolver(link_to(channel->view), *id);

  // The page's messages lose typed arrays on the way, so the page script marks a bytes payload.
  JSCValue* bytes = jsc_value_object_get_property(message, "bytes");
  const bool carries_bytes = jsc_value_is_boolean(bytes) && jsc_value_to_boolean(bytes);
  g_object_unref(bytes);
  JSCValue* args = jsc_value_object_get_property(message, "args");
  if (carries_bytes || jsc_value_is_array_buffer(args) || jsc_value_is_typed_array(args)) {
    call.args = std::nullopt;  // raw bytes, not an argument object
  } else if (jsc_value_is_undefined(args)) {
    call.args = json::object();
  } else {
    // A lone surrogate in the page's strings comes as a \u escape and reads as U+FFFD.
    gchar* text = jsc_value_to_json(args, 0);
    std::optional<json> parsed;
    if (text) parsed = read_json_text(text);
    g_free(text);
    if (!parsed || parsed->is_discarded()) {
      g_object_unref(args);
      call.resolve(Answer{false, json("the arguments cannot be written as JSON").dump()});
      return;
    }
    call.args = std::move(*parsed);
  }
  g_object_unref(args);

  if (!dispatch_command(channel->bridge->workers, call))
    call.resolve(Answer{false, json(command_not_found_text(call.name)).dump()});
}

// {kind: "alert"|"confirm", message, id}: the page's message boxes.
void on_dialog(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  ViewChannel* channel = own_channel(data);
  if (!channel) return;
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  const std::string kind = string_property(message, "kind");
  const std::string text = string_property(message, "message");
  if (kind == "alert") {
    show_alert(window_of(channel->view), text);
  } else if (kind == "confirm") {
    const auto id = message_id(message);
    if (!id) return;
    ask_confirm(window_of(channel->view), text,
                [link = link_to(channel->view), id = *id](bool ok) {
                  settle(link, id, true, ok ? "true" : "false");
                });
  }
}

// {url}: a new-window link for the desktop's default handler.
void on_open(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  ViewChannel* channel = own_channel(data);
  if (!channel) return;
  open_link(string_property(webkit_javascript_result_get_js_value(result), "url"));
}

// The page script that delivers one event; `payload_json` is JSON text.
std::string event_script(std::string_view event, const std::string& payload_json) {
  return "window.__lumaframeEmit(" + json(std::string(event)).dump() + "," + payload_json + ")";
}

// Main thread: answers a secret operation. While the secrets live in memory only, the page is
// told so first (event "secrets", {"remembered": false}), so that its log can say once that
// they will be forgotten. The event carries no secret.
void settle_secret(const ViewLink& link, const SecretStore& store, long long id,
                   std::string value_json) {
  if (store.in_memory) {
    if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(link.get()))) {
      if (shows_own_page(view)) run_in_page(view, event_script("secrets", R"({"remembered":false})"));
      g_object_unref(view);
    }
  }
  settle(link, id, true, std::move(value_json));
}

// {id, op: "get"|"set"|"remove", key, value}: the secret store. Values never leave this path.
void on_secret(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  ViewChannel* channel = own_channel(data);
  if (!channel) return;
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  const auto id = message_id(message);
  if (!id) return;
  const std::string op = string_property(message, "op");
  const std::string key = string_property(message, "key");
  ViewLink link = link_to(channel->view);
  SecretStore& store = channel->bridge->secrets;
  if (op == "get") {
    secret_get(store, key, [link, &store, id = *id](std::optional<std::string> value) {
      settle_secret(link, store, id,
                    value ? json(*value).dump(-1, ' ', false, json::error_handler_t::replace) : "null");
    });
  } else if (op == "set") {
    secret_set(store, key, string_property(message, "value"),
               [link, &store, id = *id] { settle_secret(link, store, id, "null"); });
  } else if (op == "remove") {
    secret_remove(store, key, [link, &store, id = *id] { settle_secret(link, store, id, "null"); });
  } else {
    settle(link, *id, false, json("unknown secret operation").dump());
  }
}

void add_channel(WebKitUserContentManager* content, ViewChannel* channel, const char* name,
                 GCallback handler) {
  const std::string signal = std::string("script-message-received::") + name;
  g_signal_connect(content, signal.c_str(), handler, channel);
  webkit_user_content_manager_register_script_message_handler_in_world(content, name,
                                                                       BRIDGE_WORLD);
}

// A script for the main frame of our own pages, at document start, in `world` (null: the
// page's own world).
void add_page_script(WebKitUserContentManager* content, const std::string& source,
                     const char* world) {
  const std::string allowed = own_pages() + "*";
  const char* allow[] = {allowed.c_str(), nullptr};
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               allow, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (!(g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  return true;
}

std::string bridge_page_script(const std::string& service_base) {
  std::string script = BRIDGE_SCRIPT;
  const std::string token = "__LUMAFRAME_SERVICE_BASE__";
  const std::string value =
      json(service_base).dump(-1, ' ', false, json::error_handler_t::replace);
  for (auto at = script.find(token); at != std::string::npos;
       at = script.find(token, at + value.size()))
    script.replace(at, token.size(), value);
  return script;
}

WebKitUserContentManager* make_bridge_content(Bridge& bridge) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* channel = new ViewChannel{&bridge, nullptr};
  g_object_set_data_full(G_OBJECT(content), "lumaframe-channel", channel,
                         [](gpointer p) { delete static_cast<ViewChannel*>(p); });

  add_page_script(content, BRIDGE_RELAY_SCRIPT, BRIDGE_WORLD);
  add_page_script(content, bridge_page_script(bridge.service_base), nullptr);

  add_channel(content, channel, "lumaframe", G_CALLBACK(on_invoke));
  add_channel(content, channel, "lumaframeDialog", G_CALLBACK(on_dialog));
  add_channel(content, channel, "lumaframeOpen", G_CALLBACK(on_open));
  add_channel(content, channel, "lumaframeSecrets", G_CALLBACK(on_secret));
  return content;
}

void attach_bridge_view(Bridge& bridge, WebKitUserContentManager* content, WebKitWebView* view) {
  auto* channel =
      static_cast<ViewChannel*>(g_object_get_data(G_OBJECT(content), "lumaframe-channel"));
  if (channel) channel->view = view;
  bridge.views.push_back(view);
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                     auto& views = static_cast<Bridge*>(data)->views;
                     std::erase(views, reinterpret_cast<WebKitWebView*>(w));
                   }),
                   &bridge);
}

AppHandle bridge_app_handle(Bridge& bridge) {
  Bridge* target = &bridge;
  return AppHandle{[target](std::string_view event, std::string payload_json) {
    if (!is_valid_event_name(event) || !json::accept(payload_json)) return;
    std::string script = event_script(event, payload_json);
    post_to_main([target, script = std::move(script)] {
      for (WebKitWebView* view : target->views)
        if (shows_own_page(view)) run_in_page(view, script);
    });
  }};
}

}  // namespace lf
