// Keeps the window on the app page: the page holds the user's work (crawl, edited script,
// voice-over, video), and nothing that would replace it — a dropped address or file, a link, a
// reload — may take the main frame away from lumaframe://app/.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace lf {

enum class NavigationVerdict { allow, refuse, open_on_desktop };

// What happens to a navigation to `uri` in a view showing the page `current` (empty until the
// first page has been committed). `new_window` is a request for a new window (a target=_blank link, window.open).
NavigationVerdict navigation_verdict(const std::string& current, const std::string& uri,
                                     bool new_window);

// True for the context-menu entries that navigate the view or open one elsewhere.
bool is_navigation_menu_action(WebKitContextMenuAction action);

// Applies the rule to the view's navigations and strips navigation entries from its menus.
void install_navigation_guard(WebKitWebView* view);

}  // namespace lf
