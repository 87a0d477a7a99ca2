/*
 * Tells where a window lies on the X root and whether a root pixel belongs to it or to its
 * application. For a pixel, the server names the top-level there; the code climbs from the window
 * to its own top-level and, when the two differ, descends to the client under the pixel and
 * compares applications. Queries share one private connection and run under error traps, because
 * another program's window can vanish between two requests. A second implementation answers that
 * nothing is known.
 */
#include "host/x11/window_geometry.h"

#include "host/x11/x11_window_props.h"
#include "host/x11/x_connection.h"

#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <deque>

namespace quib {

namespace {

class X11WindowGeometry final : public WindowGeometry {
public:
    bool known() const override { return x_.isOpen(); }

    std::optional<QRect> areaOf(unsigned long window) const override
    {
        if (!x_.isOpen() || !window)
            return std::nullopt;
        Display* display = x_.display();
        XErrorTrap trap(display);
        XWindowAttributes attributes{};
        int x = 0, y = 0;
        Window child = None;
        // The position in the attributes is relative to the parent, often a window manager's
        // frame, so the window's own origin is translated to the root instead. Without borders, a
        // client at (4, 28) in a frame at (100, 50) gives (104, 78).
        const bool read = XGetWindowAttributes(display, window, &attributes) &&
                          XTranslateCoordinates(display, window, x_.root(), 0, 0, &x, &y, &child);
        // IsViewable also demands that every ancestor is mapped, so a mapped window inside an
        // unmapped frame has no area.
        if (!trap.sync() || !read || attributes.map_state != IsViewable)
            return std::nullopt;
        return QRect(x, y, attributes.width, attributes.height);
    }

    bool ownsPoint(unsigned long window, QPoint px) const override
    {
        if (!x_.isOpen() || !window)
            return false;
        Display* display = x_.display();
        XErrorTrap trap(display);
        int x = 0, y = 0;
        Window under = None;
        // The root's child at the point, as the server picks it for the pointer: mapped, and
        // taking input there (a window's input shape counts).
        XTranslateCoordinates(display, x_.root(), x_.root(), px.x(), px.y(), &x, &y, &under);
        if (!trap.sync() || under == None)
            return false;
        if (topLevelOf(window) == under)
            return true;
        // A menu or dialog of the same program is a top-level of its own, so a different top-level
        // does not settle the matter yet.
        const unsigned long client = clientOf(under);
        return client && sameApplication(client, window);
    }

private:
    // The root's child that holds `window` (the window manager's frame around it).
    unsigned long topLevelOf(unsigned long window) const
    {
        Display* display = x_.display();
        XErrorTrap trap(display);
        // Each step costs a round trip, and the cap bounds the climb. The result 0 never equals a
        // top-level found under a point, as that is not None.
        for (int depth = 0; depth < 64 && window; ++depth) {
            Window root = None, parent = None;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, window, &root, &parent, &children, &count))
                return 0;
            // Only the parent matters here, but XQueryTree allocates the child list all the same.
            if (children)
                XFree(children);
            if (parent == root)
                return window;
            window = parent;
        }
        return 0;
    }

    // The application's window inside a top-level one: the first with WM_STATE, breadth first;
    // the top-level itself when none has it (an override-redirect menu).
    unsigned long clientOf(unsigned long topLevel) const
    {
        Display* display = x_.display();
        const Atom wmState = XInternAtom(display, "WM_STATE", False);
        std::deque<Window> queue{topLevel};
        XErrorTrap trap(display);
        for (int looked = 0; !queue.empty() && looked < 256; ++looked) {
            const Window window = queue.front();
            queue.pop_front();
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            // A length of 0 fetches no data: the type alone tells whether the property exists, and
            // it stays None when it does not or when the window is gone.
            XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items, &after,
                               &data);
            if (data)
                XFree(data);
            if (type != None)
                return window;
            Window root = None, parent = None;
            Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display, window, &root, &parent, &children, &count) && children) {
                // Children join the back of the queue, so a whole level is looked at before the
                // next one.
                queue.insert(queue.end(), children, children + count);
                XFree(children);
            }
        }
        trap.sync();
        return topLevel;
    }

    QString windowClass(unsigned long window) const
    {
        XClassHint hint{nullptr, nullptr};
        XErrorTrap trap(x_.display());
        XGetClassHint(x_.display(), window, &hint);
        trap.sync();
        const QString name = hint.res_class ? QString::fromLocal8Bit(hint.res_class) : QString();
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        return name;
    }

    // Process ids decide alone when both windows have one: 4120 against 4121 is false even if the
    // classes match. If either lacks it, the classes are compared, and an empty class matches
    // nothing, so two windows without any class are not taken for one application.
    bool sameApplication(unsigned long a, unsigned long b) const
    {
        Display* display = x_.display();
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        const auto pidA = cardinalProperty(display, a, pidAtom, XA_CARDINAL);
        const auto pidB = cardinalProperty(display, b, pidAtom, XA_CARDINAL);
        if (pidA && pidB)
            return *pidA == *pidB;
        const QString classA = windowClass(a);
        return !classA.isEmpty() && classA == windowClass(b);
    }

    XConnection x_;
};

class UnknownWindowGeometry final : public WindowGeometry {
public:
    bool known() const override { return false; }
    std::optional<QRect> areaOf(unsigned long) const override { return std::nullopt; }
    bool ownsPoint(unsigned long, QPoint) const override { return false; }
};

} // namespace

// Returns an object even when the display cannot be opened; known() is then false and the queries
// give nullopt or false.
std::unique_ptr<WindowGeometry> makeX11WindowGeometry()
{
    return std::make_unique<X11WindowGeometry>();
}

std::unique_ptr<WindowGeometry> makeUnknownWindowGeometry()
{
    return std::make_unique<UnknownWindowGeometry>();
}

} // namespace quib
