#pragma once

namespace quib {

// Asks the window manager to keep `window` (a native window id of this process) on every
// desktop and out of the taskbar and pager (overlay), or to treat it as an ordinary window.
// Before the window is mapped, or when no window manager runs, this rewrites its _NET_WM_STATE,
// which the window manager reads when the window appears (Qt adds its own states to what it
// finds there when it maps the window); once a window manager has mapped it the change goes to
// the window manager as a request, as EWMH asks.
// Uses Qt's own X connection, so it is ordered with Qt's requests on the same window.
// Does nothing when Qt does not run on X11; a window that is gone is ignored.
void setOverlayWindowState(unsigned long window, bool overlay);

} // namespace quib
