#pragma once

namespace quib {

// Whether the desktop the user runs is GNOME (XDG_CURRENT_DESKTOP names it), whose own words
// Quib then uses for its dialogs and settings.
bool isGnomeDesktop();

} // namespace quib
