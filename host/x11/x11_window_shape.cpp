#include "host/x11/x11_window_shape.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace quib {

namespace {

xcb_connection_t* qtConnection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Input regions came with Shape 1.1.
bool hasInputShapes(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shape_id);
    if (!extension || !extension->present)
        return false;
    // A failed query gives a null reply, which counts as no support. Versions 1.1 and 2.0 pass,
    // 1.0 does not.
    xcb_shape_query_version_reply_t* version =
        xcb_shape_query_version_reply(connection, xcb_shape_query_version(connection), nullptr);
    const bool ok = version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 1));
    std::free(version);
    return ok;
}

// The protocol carries 16-bit numbers: positions must lie within -32768 to 32767 and sizes within
// 0 to 65535.
std::vector<xcb_rectangle_t> toX(const std::vector<QRect>& rects)
{
    std::vector<xcb_rectangle_t> out;
    out.reserve(rects.size());
    for (const QRect& r : rects)
        out.push_back({qint16(r.x()), qint16(r.y()), quint16(r.width()), quint16(r.height())});
    return out;
}

// XWayland names its outputs after itself.
bool onXWayland()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [](const QScreen* screen) { return screen->name().startsWith(QLatin1String("XWAYLAND")); });
}

// The region goes again every few milliseconds for a while after each frame: the compositor
// gets the frame itself when XWayland sends it, which may be well after it was painted.
constexpr std::chrono::milliseconds kGiveAgainEvery{4};
constexpr qint64 kGiveAgainForMs = 60;

} // namespace

X11WindowShape::X11WindowShape(Follow follow)
{
    xcb_connection_t* connection = qtConnection();
    if (connection && hasInputShapes(connection)) {
        connection_ = connection;
        xwayland_ = onXWayland();
    }
    again_.setInterval(kGiveAgainEvery);
    again_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&again_, &QTimer::timeout, [this] { giveAgain(); });
    if (follow == Follow::now)
        followCompositor();
}

void X11WindowShape::followCompositor()
{
    if (compositor_)
        return;
    compositor_ = std::make_unique<X11SelectionWatch>("_NET_WM_CM_S", [this](bool) { reapplyAll(); });
    if (compositor_->owned())
        reapplyAll();
}

X11WindowShape::~X11WindowShape() = default;

void X11WindowShape::setRegion(unsigned long window, const std::vector<QRect>& drawn)
{
    if (!connection_ || !window)
        return;
    if (!windows_.contains(window))
        forgetGoneWindows();  // Qt replaced the window: the old one need not come back
    Shaped& shaped = windows_[window];
    shaped.drawn = drawn;
    apply(window, shaped);
}

void X11WindowShape::apply(unsigned long window, Shaped& shaped)
{
    // Unchecked requests: an error about a window Qt has just destroyed reaches Qt's handler,
    // which only logs it.
    shaped.nudged = false;
    sendInput(window, shaped);
    const std::vector<xcb_rectangle_t> rects = toX(shaped.drawn);
    const auto count = quint32(rects.size());
    const bool bounded = !composited();
    if (bounded)
        xcb_shape_rectangles(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED, window,
                             0, 0, count, rects.data());
    else if (shaped.bounded)
        xcb_shape_mask(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_PIXMAP_NONE);
    shaped.bounded = bounded;
    // Qt sends its buffer when the frame goes out or the event loop waits; nothing else needs it
    // sooner.
}

void X11WindowShape::sendInput(unsigned long window, const Shaped& shaped)
{
    std::vector<xcb_rectangle_t> rects = toX(shaped.drawn);
    // The band stays banded: its first pixel goes, the rest of the rectangle stays.
    if (shaped.nudged && !rects.empty() && rects.front().width > 1) {
        ++rects.front().x;
        --rects.front().width;
    }
    xcb_shape_rectangles(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_YX_BANDED, window, 0, 0,
                         quint32(rects.size()), rects.data());
}

void X11WindowShape::framePainted(unsigned long window)
{
    if (!connection_ || !xwayland_ || !windows_.contains(window))
        return;
    if (std::find(painted_.begin(), painted_.end(), window) == painted_.end())
        painted_.push_back(window);
    sincePainted_.start();
    if (!again_.isActive())
        again_.start();
}

void X11WindowShape::giveAgain()
{
    std::erase_if(painted_, [this](unsigned long window) { return !windows_.contains(window); });
    for (unsigned long window : painted_) {
        Shaped& shaped = windows_[window];
        shaped.nudged = !shaped.nudged;
        sendInput(window, shaped);
    }
    xcb_flush(connection_);
    if (painted_.empty() || sincePainted_.elapsed() > kGiveAgainForMs) {
        painted_.clear();
        again_.stop();
    }
}

void X11WindowShape::reapplyAll()
{
    if (!connection_)
        return;
    forgetGoneWindows();
    for (auto& [window, shaped] : windows_)
        apply(window, shaped);
    // A compositor change need not come with a frame from Qt, so the requests are pushed out here.
    xcb_flush(connection_);
}

void X11WindowShape::forgetGoneWindows()
{
    // One round trip per window. The error is collected here, as xcb would otherwise put it in
    // Qt's event queue.
    std::erase_if(windows_, [&](const auto& entry) {
        xcb_generic_error_t* error = nullptr;
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, xcb_window_t(entry.first)), &error);
        const bool gone = !attributes;
        std::free(attributes);
        std::free(error);
        return gone;
    });
}

std::unique_ptr<WindowShape> makeX11WindowShape(X11WindowShape::Follow follow)
{
    return std::make_unique<X11WindowShape>(follow);
}

} // namespace quib
