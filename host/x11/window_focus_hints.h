#pragma once

namespace quib {

// Whether the window manager may give `window` (a native window id of this process) the
// keyboard: WM_TAKE_FOCUS among its WM_PROTOCOLS, beside the input field of its WM_HINTS (which
// Qt keeps from Qt::WindowDoesNotAcceptFocus). A window that may not takes its clicks and leaves
// the keyboard with the application the user is in. Uses Qt's own X connection, so it is
// ordered with Qt's requests on the same window. Does nothing when Qt does not run on X11; a
// window that is gone is ignored.
void setWindowTakesFocus(unsigned long window, bool takes);

} // namespace quib
