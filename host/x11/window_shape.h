#pragma once

#include <QRect>

#include <vector>

namespace quib {

// Cuts a window of ours down to the part of it that shows something.
class WindowShape {
public:
    virtual ~WindowShape() = default;

    // From now on a click on `window` (a native window id of this process) outside `drawn`
    // reaches whatever lies beneath it; where no compositing manager blends the window's
    // transparent pixels with what lies beneath, nothing of it outside `drawn` shows either.
    // `drawn` is in the window's device pixels, as bands (sorted top to bottom and left to right,
    // never overlapping). The last region of each window is applied again, the other way, when a
    // compositing manager starts or stops. A window that is gone is ignored.
    virtual void setRegion(unsigned long window, const std::vector<QRect>& drawn) = 0;
    // Whether a compositing manager blends windows with what lies beneath them now.
    virtual bool composited() const = 0;
    // `window` has painted a frame (its region unchanged or already given).
    virtual void framePainted(unsigned long window) { (void)window; }
    // Starts following the compositing manager, for a shape made to follow it later; until then
    // windows are cut as if none ran (under one, only their edges' soft pixels are missing).
    virtual void followCompositor() {}
};

} // namespace quib
