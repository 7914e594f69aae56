// The application icons, carried inside the program, as the windows' default icons.
#pragma once

namespace lf {

// Sets the embedded PNG icons as every window's default icon list; an icon that does not load is
// left out.
void set_default_window_icons();

}  // namespace lf
