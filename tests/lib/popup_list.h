// The open list of a page's <select> as WebKitGTK shows it: a popup window of this process holding
// a tree view, looked at the way a person sees it, and the whole screen as a picture.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lf::test {

struct PopupRow {
  std::string text;
  int top = 0, height = 0;  // relative to the list's visible area
};

struct PopupList {
  GdkRectangle on_screen{};  // the popup window, in root-window coordinates
  int visible_height = 0;    // of the list's visible area
  std::vector<PopupRow> rows;
};

// The select list shown now, if one is.
std::optional<PopupList> shown_popup_list();

// The root window as a PNG file.
bool save_screen_png(const std::filesystem::path& file);

}  // namespace lf::test
