#include "host/x11/window_focus_hints.h"

#include "host/x11/x_connection.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

namespace quib {

void setWindowTakesFocus(unsigned long window, bool takes)
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display || !window)
        return;
    XErrorTrap trap(display);
    // A window manager hands the keyboard to a window that asks for WM_TAKE_FOCUS whatever its
    // input hint says.
    const Atom takeFocus = XInternAtom(display, "WM_TAKE_FOCUS", False);
    Atom* listed = nullptr;
    int count = 0;
    std::vector<Atom> protocols;
    if (XGetWMProtocols(display, window, &listed, &count) && listed) {
        protocols.assign(listed, listed + count);
        XFree(listed);
    }
    const bool had = std::find(protocols.begin(), protocols.end(), takeFocus) != protocols.end();
    if (had != takes) {
        if (takes)
            protocols.push_back(takeFocus);
        else
            std::erase(protocols, takeFocus);
        XSetWMProtocols(display, window, protocols.data(), int(protocols.size()));
    }
    XWMHints* hints = XGetWMHints(display, window);
    XWMHints fresh{};
    XWMHints* wanted = hints ? hints : &fresh;
    if (!(wanted->flags & InputHint) || bool(wanted->input) != takes) {
        wanted->flags |= InputHint;
        wanted->input = takes ? True : False;
        XSetWMHints(display, window, wanted);
    }
    if (hints)
        XFree(hints);
    trap.sync();
}

} // namespace quib
