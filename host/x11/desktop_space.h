#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

#include <vector>

namespace quib {

// The whole desktop in its two units: the X server's pixels and the points that window
// geometry uses (Qt's logical coordinates). Every monitor keeps its top-left corner in both;
// inside a monitor a point is its pixels divided by that monitor's pixel ratio. Reading, the
// click frame and the click all pass through here, so the three meet on one spot of one monitor.
class DesktopSpace {
public:
    struct Monitor {
        QRect px; // in desktop pixels
        double pixelsPerPoint = 1;
        bool primary = false;
        QRectF pt() const; // the same monitor in points
    };

    DesktopSpace() = default;
    explicit DesktopSpace(std::vector<Monitor> monitors);
    // The monitors as Qt sees them now. Main thread only.
    static DesktopSpace current();

    bool isEmpty() const { return monitors_.empty(); }
    const std::vector<Monitor>& monitors() const { return monitors_; }
    // The primary monitor; the first when none is marked. Not on an empty space.
    const Monitor& primary() const;

    // The monitor holding the pixel (or the point); else the nearest one.
    const Monitor& monitorAtPixel(QPointF px) const;
    const Monitor& monitorAtPoint(QPointF pt) const;
    QPointF toPoints(QPointF px) const;
    QPointF toPixels(QPointF pt) const;
    // A pixel rectangle in points, by the monitor holding its centre.
    QRectF toPoints(const QRect& px) const;
    // The part of `px` on the monitors it touches: clipped to the box around them, nothing when
    // it touches none.
    QRect onMonitors(const QRect& px) const;

private:
    std::vector<Monitor> monitors_;
};

} // namespace quib
