#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace quib {

// libXtst, loaded on the first input sent (typing, keys, clicks): linked into the program, it and
// libXext would be loaded at every start before the window's first frame.
struct XTestLibrary {
    decltype(&XTestQueryExtension) queryExtension = nullptr;
    decltype(&XTestFakeKeyEvent) fakeKeyEvent = nullptr;
    decltype(&XTestFakeButtonEvent) fakeButtonEvent = nullptr;
    decltype(&XTestFakeMotionEvent) fakeMotionEvent = nullptr;

    // Null when the library or one of its functions is missing. Loaded once, never unloaded.
    static const XTestLibrary* get();
};

} // namespace quib
