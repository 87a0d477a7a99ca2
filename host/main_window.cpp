#include "host/main_window.h"

#include "host/x11/window_state.h"
#include "log/startup_trace.h"

#include <QWindow>

namespace quib::host {

MainWindow::MainWindow()
{
    setWindowTitle(QStringLiteral("Velmora Quib"));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlag(Qt::FramelessWindowHint);
}

void MainWindow::setOverlay(bool on)
{
    if (on == overlay_)
        return;
    overlay_ = on;
    const bool visible = isVisible();
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::Tool, on);
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    flags.setFlag(Qt::FramelessWindowHint);
    setWindowFlags(flags);  // hides the window; Qt makes a new native one when it is shown
    if (visible)
        show();
    if (windowHandle())
        applyWindowState();
    if (on)
        raise();
    else
        activate();
}

void MainWindow::showEvent(QShowEvent* event)
{
    // Sent before the window is mapped; a window manager drops these states on every unmap.
    windowHandle()->installEventFilter(this);
    applyWindowState();
    QWidget::showEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != windowHandle() || event->type() != QEvent::Expose || !windowHandle()->isExposed())
        return QWidget::eventFilter(watched, event);
    // Qt replaces the native window on show after the on-top flag changed (whoever changed it),
    // past showEvent(): the new one gets the states once it is on screen.
    if (nativeWindow() != stateWindow_)
        applyWindowState();
    if (!firstFrameShown_) {
        // The toolkit paints and flushes the frame as it handles the expose: handled here first,
        // the frame is on its way to the screen when this returns.
        firstFrameShown_ = true;
        static_cast<QObject*>(watched)->event(event);
        StartupTrace::mark("first_frame");
        // Posted: what follows the frame runs once the toolkit has sent it to the X server.
        QMetaObject::invokeMethod(this, [this] { emit firstFrame(); }, Qt::QueuedConnection);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::applyWindowState()
{
    stateWindow_ = nativeWindow();
    // Until the window has been an overlay or on top, it has none of the states to add or drop:
    // its first show does not wait on the X server for them.
    statesTouched_ = statesTouched_ || overlay_ || windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (statesTouched_)
        setOverlayWindowState(stateWindow_, overlay_);
}

WId MainWindow::nativeWindow()
{
    // The window handle's own id: QWidget::winId() keeps the id of a native window that Qt has
    // replaced.
    return windowHandle() ? windowHandle()->winId() : winId();
}

void MainWindow::activate()
{
    raise();
    activateWindow();
}

} // namespace quib::host
