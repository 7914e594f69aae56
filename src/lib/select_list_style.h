// The look of the lists WebKit opens for the page's <select> elements (GTK popup windows).
#pragma once

#include <gdk/gdk.h>

namespace lf {

// WebKit makes such a list as tall as its rows would be if each were as tall as one of them,
// but in most fonts a row holding Chinese, Japanese or Korean is taller than a Latin one, so the
// last row ended up cut. One font that has all of these scripts gives every row one height.
// Installed once per screen.
void install_select_list_style(GdkScreen* screen);

}  // namespace lf
