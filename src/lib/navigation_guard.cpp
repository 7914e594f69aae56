/*
 * Records each view's committed address and judges every navigation and new-window request against
 * it. It also strips navigating entries from context menus. on_load_changed stores the committed
 * URI on the view; on_decide_policy reads it, applies navigation_verdict, and hands allowed
 * new-window links to the desktop handler. Response decisions pass through to WebKit untouched.
 */
#include "lib/navigation_guard.h"

#include "lib/app_config.h"
#include "lib/links.h"

#include <string_view>

namespace lf {
namespace {

bool is_app_address(std::string_view uri) {
  // Only addresses under host "app" of the asset scheme count; another host of the same scheme
  // does not.
  const std::string prefix = std::string(app_config::ASSET_SCHEME) + "://app/";
  return uri.rfind(prefix, 0) == 0;
}

std::string_view without_fragment(std::string_view uri) {
  // With no '#', find returns npos, and substr then keeps the whole string.
  return uri.substr(0, uri.find('#'));
}

constexpr const char* SHOWN_PAGE = "lumaframe-shown-page";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  // An owned copy is stored and is freed by g_free when it is replaced or the view goes. A null
  // URI becomes "", which navigation_verdict reads as nothing shown yet.
  g_object_set_data_full(G_OBJECT(view), SHOWN_PAGE, g_strdup(uri ? uri : ""), g_free);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // WebKit's own handling
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The view's own address changes as soon as a load is asked for, so the page it really shows
  // is kept from the load that committed.
  const auto* shown = static_cast<const char*>(g_object_get_data(G_OBJECT(view), SHOWN_PAGE));
  const std::string uri = target ? target : "";
  switch (navigation_verdict(shown ? shown : "", uri,
                             type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)) {
    case NavigationVerdict::allow:
      webkit_policy_decision_use(decision);
      break;
    case NavigationVerdict::open_on_desktop:
      webkit_policy_decision_ignore(decision);
      open_link(uri);
      break;
    case NavigationVerdict::refuse:
      webkit_policy_decision_ignore(decision);
      break;
  }
  // TRUE tells WebKit that the decision was made here, whichever verdict applied.
  return TRUE;
}

bool is_separator(WebKitContextMenuItem* item) {
  return webkit_context_menu_item_is_separator(item);
}

// Removes the navigation entries, then the separators they leave at the ends or doubled.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult*, gpointer) {
  // l is advanced before removal, because removing the item can free its list node.
  for (GList* l = webkit_context_menu_get_items(menu); l;) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    l = l->next;
    if (is_navigation_menu_action(webkit_context_menu_item_get_stock_action(item)))
      webkit_context_menu_remove(menu, item);
  }
  // after_entry tells whether the last kept item was a real entry. A separator survives only after
  // one and only when something follows it.
  bool after_entry = false;
  for (GList* l = webkit_context_menu_get_items(menu); l;) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    l = l->next;
    const bool separator = is_separator(item);
    // For [sep, Copy, sep, sep, Paste], the first separator goes (nothing before it) and so does
    // the third (it follows a kept separator), leaving Copy, sep, Paste.
    if (separator && (!after_entry || !l)) webkit_context_menu_remove(menu, item);
    else after_entry = !separator;
  }
  // The second pass can leave a separator last. [Copy, sep, sep] keeps the first separator because
  // more follows, then drops the second, ending on a separator that is removed here.
  GList* last = g_list_last(webkit_context_menu_get_items(menu));
  if (last && is_separator(WEBKIT_CONTEXT_MENU_ITEM(last->data)))
    webkit_context_menu_remove(menu, WEBKIT_CONTEXT_MENU_ITEM(last->data));
  return FALSE;  // WebKit shows no menu when nothing is left
}

}  // namespace

NavigationVerdict navigation_verdict(const std::string& current, const std::string& uri,
                                     bool new_window) {
  // A new window never loads inside the app; only openable schemes go to the desktop.
  if (new_window) return is_openable_link(uri) ? NavigationVerdict::open_on_desktop
                                               : NavigationVerdict::refuse;
  // The first load opens the app; after it, even the app's own address would start it empty.
  if (current.empty()) return is_app_address(uri) ? NavigationVerdict::allow
                                                   : NavigationVerdict::refuse;
  // A jump within the page (#part) keeps the document.
  if (uri.find('#') != std::string::npos && is_app_address(uri) &&
      without_fragment(uri) == without_fragment(current))
    return NavigationVerdict::allow;
  // Once a page is shown, anything else is refused, including a reload or a link to another app
  // file.
  return NavigationVerdict::refuse;
}

bool is_navigation_menu_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      return true;
    default:
      return false;
  }
}

// create_main_window calls this before its first load, so the first commit is recorded in
// SHOWN_PAGE.
void install_navigation_guard(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace lf
