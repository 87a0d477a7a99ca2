#pragma once

#include "host/x11/selection_watch.h"
#include "host/x11/window_shape.h"

#include <map>
#include <memory>

struct xcb_connection_t;

namespace quib {

// The X Shape extension on Qt's own connection: shapes go out in the same buffer as Qt's
// requests on the same window, in order, and with the frame that Qt is about to put on screen,
// at no cost of their own. The input region always; the bounding region (what shows) only while
// nobody owns the compositing manager's selection. Does nothing where Qt does not run on X11 or
// the server lacks Shape 1.1. Main thread only.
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

private:
    struct Shaped {
        std::vector<QRect> drawn;
        bool bounded = false;  // the bounding region is cut too
    };
    void apply(unsigned long window, Shaped& shaped);
    void reapplyAll();
    void forgetGoneWindows();

    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<X11SelectionWatch> compositor_;
    std::map<unsigned long, Shaped> windows_;
};

std::unique_ptr<WindowShape> makeX11WindowShape(X11WindowShape::Follow follow = X11WindowShape::Follow::now);

} // namespace quib
