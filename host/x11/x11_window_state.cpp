#include "host/x11/window_state.h"

#include "host/x11/x_connection.h"

#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace quib {

namespace {

// Action codes of a _NET_WM_STATE message, sent as its first data item.
constexpr long kRemove = 0;
constexpr long kAdd = 1;
constexpr long kSourceApplication = 1;

struct OverlayAtoms {
    // In one round trip: the window's first show waits for it.
    explicit OverlayAtoms(Display* display)
    {
        char* names[] = {const_cast<char*>("_NET_WM_STATE"),
                         const_cast<char*>("_NET_WM_STATE_STICKY"),
                         const_cast<char*>("_NET_WM_STATE_SKIP_TASKBAR"),
                         const_cast<char*>("_NET_WM_STATE_SKIP_PAGER"),
                         const_cast<char*>("_NET_WM_STATE_ABOVE"),
                         const_cast<char*>("_NET_WM_STATE_STAYS_ON_TOP"),
                         const_cast<char*>("_NET_SUPPORTING_WM_CHECK")};
        Atom atoms[std::size(names)] = {};
        XInternAtoms(display, names, int(std::size(names)), False, atoms);
        state = atoms[0];
        sticky = atoms[1];
        skipTaskbar = atoms[2];
        skipPager = atoms[3];
        above = atoms[4];
        staysOnTop = atoms[5];
        wmCheck = atoms[6];
    }
    Atom state, sticky, skipTaskbar, skipPager, above, staysOnTop, wmCheck;
};

// Reads at most 1024 atoms, as the length counts 32-bit units. A missing property, or one of
// another type, gives an empty list.
std::vector<Atom> readStates(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> states;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, XA_ATOM, &type, &format, &count,
                           &remaining, &data) == Success && type == XA_ATOM && format == 32 && data) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);  // format 32 arrives as longs
        states.assign(atoms, atoms + count);
    }
    if (data)
        XFree(data);
    return states;
}

// Unmapped: the property is ours to write.
void rewriteStates(Display* display, Window window, const OverlayAtoms& atoms, bool overlay)
{
    // The whole property gets replaced below, so states set by others have to be read first and
    // carried over.
    std::vector<Atom> states = readStates(display, window, atoms.state);
    const Atom ours[] = {atoms.sticky, atoms.skipTaskbar, atoms.skipPager};
    // Off: also drop "above", which Qt adds when the window is on top but never takes back
    // from a window that no window manager has withdrawn.
    const Atom dropped[] = {atoms.sticky, atoms.skipTaskbar, atoms.skipPager, atoms.above, atoms.staysOnTop};
    if (overlay) {
        // Adds just what is missing: {above, sticky} becomes {above, sticky, skipTaskbar,
        // skipPager}, with sticky not doubled.
        for (Atom atom : ours)
            if (std::find(states.begin(), states.end(), atom) == states.end())
                states.push_back(atom);
    } else {
        std::erase_if(states, [&](Atom atom) { return std::find(std::begin(dropped), std::end(dropped), atom) != std::end(dropped); });
    }
    // With no state left the property is removed rather than kept as an empty list. For format 32
    // Xlib expects an array of longs, which is how Atom is stored, so the vector can be passed as
    // it is.
    if (states.empty())
        XDeleteProperty(display, window, atoms.state);
    else
        XChangeProperty(display, window, atoms.state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states.data()), int(states.size()));
}

// Mapped: the window manager owns the property; ask it (two states per message).
void requestStates(Display* display, Window window, const OverlayAtoms& atoms, bool overlay)
{
    // Three states take two messages; None fills the free slot of the second. "Above" is not
    // touched on this path.
    const Atom pairs[][2] = {{atoms.sticky, atoms.skipTaskbar}, {atoms.skipPager, None}};
    for (const auto& pair : pairs) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atoms.state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = overlay ? kAdd : kRemove;
        event.xclient.data.l[1] = long(pair[0]);
        event.xclient.data.l[2] = long(pair[1]);
        event.xclient.data.l[3] = kSourceApplication;
        // The message names the window but goes to the root window with these masks, since that is
        // where a window manager listens for such requests.
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
}

// An EWMH window manager names its check window on the root window.
bool windowManagerRuns(Display* display, const OverlayAtoms& atoms)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), atoms.wmCheck, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &remaining, &data) == Success &&
                       type == XA_WINDOW && count == 1;
    if (data)
        XFree(data);
    return found;
}

} // namespace

void setOverlayWindowState(unsigned long window, bool overlay)
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display || !window)
        return;
    XErrorTrap trap(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return;
    // Atoms stay as long as the server runs; this process has one connection to it.
    static const OverlayAtoms atoms(display);
    // Without a window manager nobody would act on a request: the property stays the window's.
    if (attributes.map_state == IsUnmapped || !windowManagerRuns(display, atoms))
        rewriteStates(display, window, atoms, overlay);
    else
        requestStates(display, window, atoms, overlay);
    trap.sync();
}

} // namespace quib
