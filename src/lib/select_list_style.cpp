/*
 * Adds a CSS provider at application priority to a screen once, giving the tree view in WebKit's
 * select popup the font family below.
 */
#include "lib/select_list_style.h"

#include <gtk/gtk.h>

namespace lf {
namespace {

// The page's own first font: Latin, CJK and Hangul in one family.
constexpr char LIST_STYLE[] =
    "window > scrolledwindow > treeview.view { font-family: \"Noto Sans CJK SC\", sans-serif; }";
constexpr char INSTALLED_KEY[] = "lumaframe-select-list-style";

}  // namespace

void install_select_list_style(GdkScreen* screen) {
  // The provider stored on the screen marks the screen as done; a null screen is ignored.
  if (!screen || g_object_get_data(G_OBJECT(screen), INSTALLED_KEY)) return;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, LIST_STYLE, -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen's data owns the provider reference and releases it when the screen goes.
  g_object_set_data_full(G_OBJECT(screen), INSTALLED_KEY, provider, g_object_unref);
}

}  // namespace lf
