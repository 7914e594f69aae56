/*
 * Inspects the select list that WebKitGTK shows as a popup window of this process.
 * shown_popup_list walks the toplevels, takes the first mapped popup-type window holding a tree
 * view, and records the window's screen rectangle, the list's visible height and every model row
 * with its text and position. save_screen_png captures the whole root window.
 */
#include "popup_list.h"

namespace lf::test {
namespace {

// Depth-first search that stops at the first tree view and stops scanning further siblings once
// one is found.
GtkTreeView* tree_view_in(GtkWidget* widget) {
  if (GTK_IS_TREE_VIEW(widget)) return GTK_TREE_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkTreeView* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* l = children; l && !found; l = l->next) found = tree_view_in(GTK_WIDGET(l->data));
  g_list_free(children);
  return found;
}

// Returns the first non-empty string column, skipping other column types; columns (int, "",
// "Apple") give "Apple", and a row without text gives "".
std::string row_text(GtkTreeModel* model, GtkTreeIter* iter) {
  for (int column = 0; column < gtk_tree_model_get_n_columns(model); ++column) {
    if (gtk_tree_model_get_column_type(model, column) != G_TYPE_STRING) continue;
    gchar* text = nullptr;
    gtk_tree_model_get(model, iter, column, &text, -1);
    std::string out = text ? text : "";
    g_free(text);
    if (!out.empty()) return out;
  }
  return "";
}

}  // namespace

std::optional<PopupList> shown_popup_list() {
  std::optional<PopupList> out;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l && !out; l = l->next) {
    GtkWindow* window = GTK_WINDOW(l->data);
    // Only mapped popup windows count, so an unmapped popup left from an earlier list is ignored.
    if (gtk_window_get_window_type(window) != GTK_WINDOW_POPUP ||
        !gtk_widget_get_mapped(GTK_WIDGET(window)))
      continue;
    GtkTreeView* tree = tree_view_in(GTK_WIDGET(window));
    if (!tree) continue;
    PopupList list;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &list.on_screen.x,
                          &list.on_screen.y);
    list.on_screen.width = gtk_widget_get_allocated_width(GTK_WIDGET(window));
    list.on_screen.height = gtk_widget_get_allocated_height(GTK_WIDGET(window));
    GdkRectangle visible;
    gtk_tree_view_get_visible_rect(tree, &visible);
    list.visible_height = visible.height;
    GtkTreeModel* model = gtk_tree_view_get_model(tree);
    GtkTreeIter iter;
    // Every model row is listed, including rows scrolled out of view; a row whose top is negative
    // or whose top plus height exceeds visible_height is not fully shown.
    for (bool more = gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter)) {
      GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
      GdkRectangle area;
      gtk_tree_view_get_background_area(tree, path, nullptr, &area);
      gtk_tree_path_free(path);
      list.rows.push_back({row_text(model, &iter), area.y, area.height});
    }
    out = list;
  }
  g_list_free(windows);
  return out;
}

bool save_screen_png(const std::filesystem::path& file) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                               gdk_window_get_height(root));
  // A failed capture returns false before creating the folder; errors from saving only make the
  // result false.
  if (!shot) return false;
  std::filesystem::create_directories(file.parent_path());
  const bool saved = gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  return saved;
}

}  // namespace lf::test
