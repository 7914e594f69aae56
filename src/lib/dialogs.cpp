#include "lib/dialogs.h"

#include "lib/app_config.h"

namespace lf {
namespace {

// The text as a C string that keeps all of it: a NUL (an error may quote a path that held one)
// is shown as the symbol for it rather than ending the text there.
std::string shown_text(const std::string& message) {
  std::string shown;
  shown.reserve(message.size());
  for (char c : message) {
    if (c == '\0')
      shown += "\u2400";
    else
      shown += c;
  }
  return shown;
}

GtkWidget* message_box(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons,
                       const std::string& message) {
  // "%s": the page's text is shown as it is, never read as a format or as markup.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                             buttons, "%s", shown_text(message).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), app_config::PRODUCT_NAME);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  return dialog;
}

}  // namespace

void show_alert(GtkWindow* parent, const std::string& message) {
  GtkWidget* dialog = message_box(parent, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, message);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

void ask_confirm(GtkWindow* parent, const std::string& message,
                 std::function<void(bool)> answered) {
  GtkWidget* dialog = message_box(parent, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, message);
  auto* callback = new std::function<void(bool)>(std::move(answered));
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* cb = static_cast<std::function<void(bool)>*>(data);
        // Answer once: destroying the box would not emit another response, but be sure.
        if (*cb) {
          auto answer = std::move(*cb);
          *cb = nullptr;
          answer(response == GTK_RESPONSE_OK);
        }
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      callback,
      [](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
      G_CONNECT_DEFAULT);
  gtk_widget_show(dialog);
}

}  // namespace lf
