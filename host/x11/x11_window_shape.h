#pragma once

#include "host/x11/selection_watch.h"
#include "host/x11/window_shape.h"

#include <QElapsedTimer>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace quib {

// The X Shape extension on Qt's own connection: shapes go out in the same buffer as Qt's
// requests on the same window, in order, and with the frame that Qt is about to put on screen,
// at no cost of their own. The input region always; the bounding region (what shows) only while
// nobody owns the compositing manager's selection. Does nothing where Qt does not run on X11 or
// the server lacks Shape 1.1. Main thread only.
//
// On XWayland a Wayland compositor may take the X input region only until the window's next
// frame reaches it (GNOME's does: each new frame makes the whole window take clicks again), so
// there the region is given again every few milliseconds while frames are painted, one pixel
// different each time so that the compositor does not take it for the region it already has.
class X11WindowShape final : public WindowShape {
public:
    enum class Follow { now, later };

    // Following the compositing manager takes a connection of its own: `later` leaves it to
    // followCompositor(), so that it need not hold back a first frame.
    explicit X11WindowShape(Follow follow = Follow::now);
    ~X11WindowShape() override;

    void setRegion(unsigned long window, const std::vector<QRect>& drawn) override;
    bool composited() const override { return compositor_ && compositor_->owned(); }
    void followCompositor() override;
    void framePainted(unsigned long window) override;

private:
    struct Shaped {
        std::vector<QRect> drawn;
        bool bounded = false;  // the bounding region is cut too
        bool nudged = false;   // the input region given last lacks the drawn region's first pixel
    };
    void apply(unsigned long window, Shaped& shaped);
    void sendInput(unsigned long window, const Shaped& shaped);
    void giveAgain();
    void reapplyAll();
    void forgetGoneWindows();

    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<X11SelectionWatch> compositor_;
    std::map<unsigned long, Shaped> windows_;
    bool xwayland_ = false;
    QTimer again_;
    std::vector<unsigned long> painted_; // windows that painted a frame lately
    QElapsedTimer sincePainted_;
};

std::unique_ptr<WindowShape> makeX11WindowShape(X11WindowShape::Follow follow = X11WindowShape::Follow::now);

} // namespace quib
