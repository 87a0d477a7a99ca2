#include "host/wayland/wayland_window_shape.h"

#include <QGuiApplication>
#include <QRegion>
#include <QWindow>

namespace quib {

namespace {

class WaylandWindowShape final : public WindowShape {
public:
    void setRegion(unsigned long window, const std::vector<QRect>& drawn) override
    {
        QWindow* target = nullptr;
        for (QWindow* candidate : QGuiApplication::topLevelWindows())
            if (candidate->handle() && candidate->winId() == window)
                target = candidate;
        if (!target)
            return;
        // The region comes in device pixels; the mask is in the window's own coordinates.
        const qreal ratio = target->devicePixelRatio();
        QRegion mask;
        for (const QRect& rect : drawn)
            mask +=
                QRectF(rect.x() / ratio, rect.y() / ratio, rect.width() / ratio, rect.height() / ratio).toAlignedRect();
        // An empty mask means "no mask" to Qt, which would let every click in: a window that
        // draws nothing keeps a single pixel outside its picture instead.
        if (mask.isEmpty())
            mask = QRegion(-1, -1, 1, 1);
        target->setMask(mask);
    }
    bool composited() const override { return true; }
};

} // namespace

std::unique_ptr<WindowShape> makeWaylandWindowShape()
{
    return std::make_unique<WaylandWindowShape>();
}

} // namespace quib
