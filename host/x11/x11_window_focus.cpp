/*
 * Gives the input focus to a window of another process and reports whether it got there. A request
 * is sent once at the start, then a timer checks the real focus and repeats the request until the
 * window has it, is gone, or the limit has passed. One request runs at a time, and its callback is
 * stored as long as it is pending. Requests carry a server timestamp, obtained through a small
 * window of our own.
 */
#include "host/x11/x11_window_focus.h"

#include "host/x11/x11_window_props.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quib {

namespace {

constexpr std::chrono::milliseconds kPollInterval{4};
constexpr qint64 kRepeatRequestMs = 250;
// After this long without the window manager's help, the focus is set directly as well.
constexpr qint64 kDirectFocusAfterMs = 500;

// Whether the window manager says it handles _NET_ACTIVE_WINDOW requests.
bool managerActivates(Display* display, Window root)
{
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XErrorTrap trap(display);
    // The length counts 32-bit units, so up to 4096 atoms are read.
    const int status = XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type,
                                          &format, &items, &after, &data);
    bool found = false;
    // Xlib returns format 32 data as an array of longs, also where a long has 64 bits, so it can
    // be read as Atoms directly.
    if (trap.sync() && status == Success && data && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < items && !found; ++i)
            found = atoms[i] == active;
    }
    if (data)
        XFree(data);
    return found;
}

} // namespace

X11WindowFocus::X11WindowFocus()
{
    poll_.setInterval(kPollInterval);
    connect(&poll_, &QTimer::timeout, this, &X11WindowFocus::check);
}

X11WindowFocus::~X11WindowFocus()
{
    // The caller's reply must still be sent.
    finish(false);
    if (clockWindow_)
        XDestroyWindow(x_.display(), clockWindow_);
}

void X11WindowFocus::focus(unsigned long window, std::chrono::milliseconds limit,
                           std::function<void(bool)> done)
{
    // Must come before the fields are set: it answers the earlier caller with false and clears
    // window_ and done_.
    finish(false);
    if (!x_.isOpen() || !window || !exists(window) || isWindowOfThisProcess(x_.display(), window))
        return done(false);
    if (hasFocus(window))
        return done(true);
    window_ = window;
    limit_ = limit;
    done_ = std::move(done);
    elapsed_.start();
    requestFocus(window, false);
    poll_.start();
}

bool X11WindowFocus::exists(unsigned long window) const
{
    XWindowAttributes attributes;
    XErrorTrap trap(x_.display());
    const Status status = XGetWindowAttributes(x_.display(), window, &attributes);
    return trap.sync() && status != 0;
}

bool X11WindowFocus::hasFocus(unsigned long window) const
{
    Display* display = x_.display();
    Window focused = None;
    int revert = 0;
    XGetInputFocus(display, &focused, &revert);
    // The focus may sit on a child of the window (a toolkit's focus proxy, an embedded view).
    XErrorTrap trap(display);
    // Climbs from the focused window through its parents. If the focus is on a child of a child of
    // `window`, the third step matches. None and PointerRoot are no real windows and cannot be
    // queried, and the depth limit bounds the round trips.
    for (int depth = 0; depth < 64 && focused != None && focused != PointerRoot; ++depth) {
        if (focused == window)
            return true;
        if (focused == x_.root())
            return false;
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, focused, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        focused = parent;
    }
    return false;
}

unsigned long X11WindowFocus::serverTime()
{
    // A change to a property of a window of ours comes back with the server's time: window
    // managers trust an activation request with a real timestamp more than one without.
    Display* display = x_.display();
    if (!clockWindow_) {
        XSetWindowAttributes attributes{};
        // Without this mask no event would come back, and the wait in serverTime() would not end.
        attributes.event_mask = PropertyChangeMask;
        clockWindow_ = XCreateWindow(display, x_.root(), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                     CWEventMask, &attributes);
    }
    const Atom property = XInternAtom(display, "_QUIB_TIME", False);
    // Appending zero bytes leaves the property as it is but still makes the server send a
    // PropertyNotify.
    XChangeProperty(display, clockWindow_, property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, clockWindow_, PropertyChangeMask, &event);
    return event.xproperty.time;
}

void X11WindowFocus::requestFocus(unsigned long window, bool direct)
{
    Display* display = x_.display();
    sinceRequest_.start();
    const unsigned long time = serverTime();
    XErrorTrap trap(display);
    if (managerActivates(display, x_.root())) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;   // from a pager: on the user's behalf, so it is not refused
        event.xclient.data.l[1] = long(time);
        // With these masks the message reaches whoever manages the root window's children, which
        // is the window manager.
        XSendEvent(display, x_.root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    } else {
        // With no manager to ask, the window is mapped and raised here and given the focus
        // directly.
        direct = true;
        XMapRaised(display, window);
    }
    if (direct)
        XSetInputFocus(display, window, RevertToParent, time);
    // Errors, such as a focus refused because the window is not viewable yet, are dropped here;
    // check() judges by where the focus really is.
    trap.sync();
}

void X11WindowFocus::check()
{
    if (!done_)
        return poll_.stop();
    if (!exists(window_))
        return finish(false);
    // Looked at before the limit, so a focus that arrives just in time for the last tick still
    // counts.
    if (hasFocus(window_))
        return finish(true);
    if (elapsed_.elapsed() >= limit_.count())
        return finish(false);
    // Requests go out at about 0, 250 and 500 ms, and from the third on the focus is also set
    // directly. A limit of 400 ms leaves room for one repeat only.
    if (sinceRequest_.elapsed() >= kRepeatRequestMs)
        requestFocus(window_, elapsed_.elapsed() >= kDirectFocusAfterMs);
}

void X11WindowFocus::finish(bool focused)
{
    poll_.stop();
    window_ = 0;
    // done_ is emptied before the call, so the callback runs once and may itself start a new
    // focus().
    if (auto done = std::exchange(done_, {}))
        done(focused);
}

std::unique_ptr<WindowFocus> makeX11WindowFocus()
{
    return std::make_unique<X11WindowFocus>();
}

} // namespace quib
