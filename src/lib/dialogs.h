// Native message boxes that stand in for the page's alert and confirm.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace lf {

// Shows `message` with an OK button and returns at once; the box closes itself when answered.
void show_alert(GtkWindow* parent, const std::string& message);

// Shows `message` with OK and Cancel and returns at once; `answered` gets true for OK and false
// for Cancel or a box closed any other way.
void ask_confirm(GtkWindow* parent, const std::string& message,
                 std::function<void(bool)> answered);

}  // namespace lf
