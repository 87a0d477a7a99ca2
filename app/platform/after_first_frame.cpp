#include "app/platform/after_first_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace quib {

namespace {

// Watches the native window for its first expose: the toolkit paints and flushes the frame as it
// handles it, so a call posted then runs after the frame went out.
class FirstFrameWatch final : public QObject {
public:
    FirstFrameWatch(QWindow& window, std::function<void()> then, std::chrono::milliseconds limit)
        : QObject(&window), then_(std::move(then))
    {
        window.installEventFilter(this);
        QTimer::singleShot(limit, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            QMetaObject::invokeMethod(this, [this] { run(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void run()
    {
        if (!then_)
            return;
        std::exchange(then_, nullptr)();
        deleteLater();
    }

    std::function<void()> then_;
};

} // namespace

void afterFirstFrame(QWidget& window, std::function<void()> then, std::chrono::milliseconds limit)
{
    QWindow* native = window.windowHandle();
    if (!native || !window.isVisible() || native->isExposed()) {
        QTimer::singleShot(0, &window, std::move(then));
        return;
    }
    new FirstFrameWatch(*native, std::move(then), limit);
}

} // namespace quib
