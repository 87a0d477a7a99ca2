#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace quib {

// libXfixes, loaded when the first selection is watched (the compositing manager's, after the
// first frame): linked into the program, it would be loaded at every start.
struct XFixesLibrary {
    decltype(&XFixesQueryExtension) queryExtension = nullptr;
    decltype(&XFixesSelectSelectionInput) selectSelectionInput = nullptr;

    // Null when the library or one of its functions is missing. Loaded once, never unloaded.
    static const XFixesLibrary* get();
};

} // namespace quib
