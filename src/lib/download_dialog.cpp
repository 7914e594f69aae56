#include "lib/download_dialog.h"

#include <string>

namespace lf {
namespace {

// A short run of letters and digits after the last '.', as WebKit adds from the content type.
std::string extension_of(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || name.size() - dot - 1 > 8) return "";
  for (size_t i = dot + 1; i < name.size(); ++i)
    if (!g_ascii_isalnum(name[i])) return "";
  return dot + 1 < name.size() ? name.substr(dot) : "";
}

// WebKit's suggestion, except for a data: address, where the suggestion is a piece of the
// encoded content: "download" with the extension WebKit gave it.
std::string proposed_download_name(const std::string& uri, const std::string& suggested) {
  if (g_ascii_strncasecmp(uri.c_str(), "data:", 5) == 0)
    return "download" + extension_of(suggested);
  return suggested.empty() ? "download" : suggested;
}

std::string start_folder() {
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (downloads && g_file_test(downloads, G_FILE_TEST_IS_DIR)) return downloads;
  return g_get_home_dir();
}

void on_save_answer(GtkDialog* dialog, gint response, gpointer data) {
  auto* download = static_cast<WebKitDownload*>(data);
  gchar* uri = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog))
                                               : nullptr;
  if (uri) {
    // The dialog has already asked before replacing a file.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
  } else {
    webkit_download_cancel(download);
  }
  // Answered: closing the dialog must not cancel it again.
  g_signal_handlers_disconnect_by_data(dialog, download);
  g_object_unref(download);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// A dialog closed without an answer (its window went away) cancels the download.
void on_dialog_gone(GtkWidget*, gpointer data) {
  auto* download = static_cast<WebKitDownload*>(data);
  webkit_download_cancel(download);
  g_object_unref(download);
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  GtkWidget* view = GTK_WIDGET(webkit_download_get_web_view(download));
  GtkWidget* top = view ? gtk_widget_get_toplevel(view) : nullptr;
  GtkWindow* parent = top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      "Save As", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL, "_Save",
      GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, start_folder().c_str());
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  gtk_file_chooser_set_current_name(
      chooser, proposed_download_name(uri ? uri : "", suggested ? suggested : "").c_str());
  g_object_ref(download);
  g_signal_connect(dialog, "response", G_CALLBACK(on_save_answer), download);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_dialog_gone), download);
  gtk_widget_show(dialog);
  return TRUE;  // decided once the user answers
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

}  // namespace

void ask_where_to_save_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace lf
