/*
 * Converts between desktop pixels and points by choosing one monitor and scaling around its
 * top-left corner, which is the same in both units. current() takes a snapshot of the screens, so
 * a later change of monitors needs a new one. The choice goes through nearest(), which needs a
 * non-empty list; toPoints and toPixels hand their input back unscaled when there is no monitor.
 */
#include "host/x11/desktop_space.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quib {

namespace {

double distance(const QRectF& area, QPointF p)
{
    // At most one of the two differences is positive, and 0 wins within the span: for an area from
    // 0 to 100, x = 130 gives 30 and x = 50 gives 0.
    const double dx = std::max({area.left() - p.x(), 0.0, p.x() - area.right()});
    const double dy = std::max({area.top() - p.y(), 0.0, p.y() - area.bottom()});
    return std::hypot(dx, dy);
}

template <typename AreaOf>
const DesktopSpace::Monitor& nearest(const std::vector<DesktopSpace::Monitor>& monitors, QPointF p, AreaOf areaOf)
{
    const DesktopSpace::Monitor* best = &monitors.front();
    double bestDistance = std::numeric_limits<double>::max();
    for (const DesktopSpace::Monitor& monitor : monitors) {
        const QRectF area = areaOf(monitor);
        // Half-open, as pixels are: the right edge belongs to the neighbour.
        if (p.x() >= area.left() && p.x() < area.right() && p.y() >= area.top() && p.y() < area.bottom())
            return monitor;
        const double d = distance(area, p);
        // Strictly less, so of two equally near monitors the one earlier in the list wins.
        if (d < bestDistance) {
            best = &monitor;
            bestDistance = d;
        }
    }
    return *best;
}

} // namespace

// A 3840x2160 monitor at (1920, 0) with ratio 2 becomes 1920x1080 at (1920, 0), so gaps can open
// between monitors in points; nearest() settles positions that fall in them.
QRectF DesktopSpace::Monitor::pt() const
{
    return QRectF(QPointF(px.topLeft()), QSizeF(px.size()) / pixelsPerPoint);
}

DesktopSpace::DesktopSpace(std::vector<Monitor> monitors) : monitors_(std::move(monitors)) {}

DesktopSpace DesktopSpace::current()
{
    std::vector<Monitor> monitors;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Qt keeps a screen's top-left in pixels and divides only its size by the ratio.
        const QRect geometry = screen->geometry();
        const double ratio = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1;
        const QSize sizePx(qRound(geometry.width() * ratio), qRound(geometry.height() * ratio));
        monitors.push_back({QRect(geometry.topLeft(), sizePx), ratio, screen == primary});
    }
    return DesktopSpace(std::move(monitors));
}

const DesktopSpace::Monitor& DesktopSpace::primary() const
{
    const auto it = std::find_if(monitors_.begin(), monitors_.end(), [](const Monitor& m) { return m.primary; });
    return it != monitors_.end() ? *it : monitors_.front();
}

const DesktopSpace::Monitor& DesktopSpace::monitorAtPixel(QPointF px) const
{
    return nearest(monitors_, px, [](const Monitor& m) { return QRectF(m.px); });
}

const DesktopSpace::Monitor& DesktopSpace::monitorAtPoint(QPointF pt) const
{
    return nearest(monitors_, pt, [](const Monitor& m) { return m.pt(); });
}

QPointF DesktopSpace::toPoints(QPointF px) const
{
    if (monitors_.empty())
        return px;
    const Monitor& m = monitorAtPixel(px);
    const QPointF origin(m.px.topLeft());
    // With a corner at (1920, 0) and ratio 2, pixel (2120, 100) becomes point (2020, 50).
    return origin + (px - origin) / m.pixelsPerPoint;
}

QPointF DesktopSpace::toPixels(QPointF pt) const
{
    if (monitors_.empty())
        return pt;
    const Monitor& m = monitorAtPoint(pt);
    const QPointF origin(m.px.topLeft());
    return origin + (pt - origin) * m.pixelsPerPoint;
}

QRectF DesktopSpace::toPoints(const QRect& px) const
{
    if (monitors_.empty())
        return QRectF(px);
    // One monitor's ratio scales the whole rectangle, even where it reaches onto another monitor.
    const Monitor& m = monitorAtPixel(QRectF(px).center());
    const QPointF origin(m.px.topLeft());
    return QRectF(origin + (QPointF(px.topLeft()) - origin) / m.pixelsPerPoint, QSizeF(px.size()) / m.pixelsPerPoint);
}

QRect DesktopSpace::onMonitors(const QRect& px) const
{
    QRect around;
    for (const Monitor& monitor : monitors_)
        if (monitor.px.intersects(px))
            around = around.united(monitor.px);
    // The box can include corners that no monitor covers, and those parts of px are kept.
    return around.intersected(px);
}

} // namespace quib
