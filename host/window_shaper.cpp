#include "host/window_shaper.h"

#include "host/x11/window_shape.h"

#include <QBackingStore>
#include <QLayout>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QWidget>
#include <QWindow>

namespace quib {

namespace {

QRect toDevice(const QRect& rect, qreal ratio)
{
    return QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio).toAlignedRect();
}

} // namespace

WindowShaper::WindowShaper(QWidget& window, WindowShape& shape) : window_(window), shape_(shape)
{
    window_.installEventFilter(this);
}

bool WindowShaper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &window_ || drawingAhead_)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        // Sent before the widget and its children paint: read back once they are done.
        dirty_ += static_cast<QPaintEvent*>(event)->region();
        if (!readQueued_) {
            readQueued_ = true;
            QMetaObject::invokeMethod(this, &WindowShaper::readBack, Qt::QueuedConnection);
        }
        break;
    case QEvent::Show:
        // Sent before the window maps, its layout done.
        drawAhead();
        break;
    case QEvent::Resize:
        // Sent while the resize request still waits to go out; the layout would follow only
        // after this filter, so it is brought to the new size first.
        if (window_.isVisible()) {
            if (QLayout* layout = window_.layout())
                layout->setGeometry(QRect(QPoint(), static_cast<QResizeEvent*>(event)->size()));
            drawAhead();
        }
        break;
    default:
        break;
    }
    return false;
}

void WindowShaper::readBack()
{
    readQueued_ = false;
    const QRegion dirty = std::exchange(dirty_, QRegion());
    QWindow* handle = window_.windowHandle();
    QBackingStore* store = window_.backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!handle || !window_.isVisible() || !device || device->devType() != QInternal::Image)
        return;
    const auto& picture = *static_cast<const QImage*>(device);
    const bool changed = region_.update(picture, toDevice(dirty.boundingRect(), picture.devicePixelRatio()));
    if (changed || handle->winId() != shapedWindow_)
        send(handle->winId());
}

void WindowShaper::drawAhead()
{
    QWindow* handle = window_.windowHandle();
    if (!handle)
        return;
    const qreal ratio = window_.devicePixelRatioF();
    QImage picture((QSizeF(window_.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    drawingAhead_ = true;
    window_.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    drawingAhead_ = false;
    if (region_.update(picture, picture.rect()) || handle->winId() != shapedWindow_)
        send(handle->winId());
}

void WindowShaper::send(unsigned long window)
{
    shape_.setRegion(window, region_.rects());
    shapedWindow_ = window;
    ++sent_;
}

} // namespace quib
