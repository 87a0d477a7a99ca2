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

// Covers the window and draws nothing; clicks and keys go to what lies beneath it.
class WindowShaper::LastPainted final : public QWidget {
public:
    LastPainted(QWidget& window, WindowShaper& shaper) : QWidget(&window), shaper_(shaper)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window.rect());
        show();
    }

protected:
    void paintEvent(QPaintEvent* event) override { shaper_.readBack(event->region()); }

private:
    WindowShaper& shaper_;
};

WindowShaper::WindowShaper(QWidget& window, WindowShape& shape)
    : window_(window), shape_(shape), last_(new LastPainted(window, *this))
{
    window_.installEventFilter(this);
}

WindowShaper::~WindowShaper()
{
    delete last_.data();
}

bool WindowShaper::eventFilter(QObject* watched, QEvent* event)
{
    if (drawingAhead_)
        return false;
    if (watched == handle_) {
        // Qt may make the native window anew after the widget's show event (when the on-top
        // flag changed); the first expose of the new one comes before anything is painted on it.
        if (event->type() == QEvent::Expose && handle_->winId() != shapedWindow_ && !region_.isEmpty())
            send(handle_->winId());
        return false;
    }
    if (watched != &window_)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        // The pointer came in, maybe where nothing is drawn because the compositor lost the region.
        if (QWindow* handle = window_.windowHandle(); handle && shapedWindow_ == handle->winId())
            shape_.framePainted(shapedWindow_);
        break;
    case QEvent::ChildAdded:
        // Whatever the window gets later goes beneath.
        if (last_ && static_cast<QChildEvent*>(event)->child() != last_)
            last_->raise();
        break;
    case QEvent::Show:
        // Sent before the window maps, its layout done.
        if (QWindow* handle = window_.windowHandle(); handle && handle != handle_) {
            handle_ = handle;
            handle->installEventFilter(this);
        }
        drawAhead();
        break;
    case QEvent::Resize: {
        // Sent while the resize request still waits to go out; the layout would follow only
        // after this filter, so it is brought to the new size first.
        const QRect area(QPoint(), static_cast<QResizeEvent*>(event)->size());
        if (last_)
            last_->setGeometry(area);
        if (window_.isVisible()) {
            if (QLayout* layout = window_.layout())
                layout->setGeometry(area);
            drawAhead();
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void WindowShaper::readBack(const QRegion& dirty)
{
    if (drawingAhead_)
        return;
    QWindow* handle = window_.windowHandle();
    QBackingStore* store = window_.backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!handle || !device || device->devType() != QInternal::Image)
        return;
    const auto& picture = *static_cast<const QImage*>(device);
    const bool changed = region_.update(picture, toDevice(dirty.boundingRect(), picture.devicePixelRatio()));
    if (changed || handle->winId() != shapedWindow_)
        send(handle->winId());
    shape_.framePainted(handle->winId());
}

void WindowShaper::drawAhead()
{
    QWindow* handle = window_.windowHandle();
    if (!handle)
        return;
    const qreal ratio = window_.devicePixelRatioF();
    if (!showsAnyChild()) {
        // Nothing to draw (as at start, before the app's view is in): no picture to draw and read.
        if (region_.clear((QSizeF(window_.size()) * ratio).toSize()) || handle->winId() != shapedWindow_)
            send(handle->winId());
        return;
    }
    QImage picture((QSizeF(window_.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    drawingAhead_ = true;
    window_.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    drawingAhead_ = false;
    if (region_.update(picture, picture.rect()) || handle->winId() != shapedWindow_)
        send(handle->winId());
}

bool WindowShaper::showsAnyChild() const
{
    for (QObject* child : window_.children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && widget != last_ && widget->isVisibleTo(&window_))
            return true;
    return false;
}

void WindowShaper::send(unsigned long window)
{
    shape_.setRegion(window, region_.rects());
    shapedWindow_ = window;
    ++sent_;
}

} // namespace quib
