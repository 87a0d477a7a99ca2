#include "host/x11/x11_window_shape.h"

#include "host/x11/x_connection.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace quib {

namespace {

Display* qtDisplay()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// Input regions came with Shape 1.1.
bool hasInputShapes(Display* display)
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XShapeQueryExtension(display, &eventBase, &errorBase) && XShapeQueryVersion(display, &major, &minor) &&
           (major > 1 || (major == 1 && minor >= 1));
}

std::vector<XRectangle> toX(const std::vector<QRect>& rects)
{
    std::vector<XRectangle> out;
    out.reserve(rects.size());
    for (const QRect& r : rects)
        out.push_back({short(r.x()), short(r.y()), static_cast<unsigned short>(r.width()),
                       static_cast<unsigned short>(r.height())});
    return out;
}

} // namespace

X11WindowShape::X11WindowShape()
    : compositor_("_NET_WM_CM_S", [this](bool) { reapplyAll(); })
{
    Display* display = qtDisplay();
    if (display && hasInputShapes(display))
        display_ = display;
}

X11WindowShape::~X11WindowShape() = default;

void X11WindowShape::setRegion(unsigned long window, const std::vector<QRect>& drawn)
{
    if (!display_ || !window)
        return;
    if (!windows_.contains(window))
        forgetGoneWindows();  // Qt replaced the window: the old one need not come back
    Shaped& shaped = windows_[window];
    shaped.drawn = drawn;
    apply(window, shaped);
    XFlush(display_);
}

void X11WindowShape::apply(unsigned long window, Shaped& shaped)
{
    std::vector<XRectangle> rects = toX(shaped.drawn);
    XShapeCombineRectangles(display_, window, ShapeInput, 0, 0, rects.data(), int(rects.size()), ShapeSet,
                            YXBanded);
    const bool bounded = !composited();
    if (bounded)
        XShapeCombineRectangles(display_, window, ShapeBounding, 0, 0, rects.data(), int(rects.size()), ShapeSet,
                                YXBanded);
    else if (shaped.bounded)
        XShapeCombineMask(display_, window, ShapeBounding, 0, 0, None, ShapeSet);  // whole window again
    shaped.bounded = bounded;
}

void X11WindowShape::reapplyAll()
{
    if (!display_)
        return;
    forgetGoneWindows();
    for (auto& [window, shaped] : windows_)
        apply(window, shaped);
    XFlush(display_);
}

void X11WindowShape::forgetGoneWindows()
{
    XErrorTrap trap(display_);
    std::erase_if(windows_, [&](const auto& entry) {
        XWindowAttributes attributes{};
        const Status status = XGetWindowAttributes(display_, entry.first, &attributes);
        return !trap.sync() || !status;
    });
}

std::unique_ptr<WindowShape> makeX11WindowShape()
{
    return std::make_unique<X11WindowShape>();
}

} // namespace quib
