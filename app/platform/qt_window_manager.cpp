/*
 * Carries out the app's window requests on one QWidget that is only referenced here, so the widget
 * must outlive any call made through this object. Most calls go straight to the widget; the
 * exceptions are flag changes, which pass through setFlag() to keep the window's visibility, and
 * closing, which an event filter blocks while preventClose_ is set.
 */
#include "app/platform/window_manager.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace quib {

namespace {

class QtWindowManager final : public QObject, public WindowManager {
public:
    explicit QtWindowManager(QWidget& window) : window_(window) { window_.installEventFilter(this); }

    void prepare(const WindowOptions& options) override
    {
        // Starting from the present flags keeps those not named here. Setting them also hides a
        // visible window.
        Qt::WindowFlags flags = window_.windowFlags();
        flags.setFlag(Qt::FramelessWindowHint, options.titleBarHidden);
        flags.setFlag(Qt::Tool, options.skipTaskbar);
        window_.setWindowFlags(flags);
        window_.setAttribute(Qt::WA_TranslucentBackground, options.transparent);
        window_.setWindowTitle(options.title);
        const QSize size = options.size.toSize();
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->geometry() : QRect(0, 0, size.width(), size.height());
        // The full screen area is used, panels included: a 600 by 760 window on a 1920 by 1080
        // screen at 0,0 lands at 660,160. With no screen the area equals the window's size, so it
        // lands at 0,0.
        window_.setGeometry(QRect(area.x() + (area.width() - size.width()) / 2,
                                  area.y() + (area.height() - size.height()) / 2, size.width(),
                                  size.height()));
    }

    // The Qt flag means "no shadow", hence the inversion.
    void setShadow(bool on) override { setFlag(Qt::NoDropShadowWindowHint, !on); }
    void setPreventClose(bool on) override { preventClose_ = on; }
    void show() override { window_.show(); }
    void hide() override { window_.hide(); }
    bool isVisible() const override { return window_.isVisible(); }
    void setAlwaysOnTop(bool on) override { setFlag(Qt::WindowStaysOnTopHint, on); }
    QRectF bounds() const override { return QRectF(window_.pos(), QSizeF(window_.size())); }
    void setBounds(const QRectF& rect) override
    {
        const QRect r = rect.toRect();
        window_.setGeometry(r);
        window_.move(r.topLeft());  // frame position, so the top-left is exact without a frame
    }
    QPointF position() const override { return window_.pos(); }
    void setPosition(const QPointF& topLeft) override { window_.move(topLeft.toPoint()); }
    void startDrag() override
    {
        // There is no handle until the native window exists; a drag asked for before that does
        // nothing.
        if (QWindow* handle = window_.windowHandle())
            handle->startSystemMove();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Close && preventClose_) {
            // Ignoring the event tells Qt the close was refused, and returning true keeps it from
            // the widget. hide() is unaffected.
            event->ignore();
            return true;
        }
        return false;
    }

private:
    // Changing window flags re-creates the native window, which hides it: show it again.
    void setFlag(Qt::WindowType flag, bool on)
    {
        // An unchanged flag must not cost a needless re-creation of the window.
        if (window_.windowFlags().testFlag(flag) == on)
            return;
        // Read before the flag changes, since afterwards the window would always count as hidden.
        const bool visible = window_.isVisible();
        window_.setWindowFlag(flag, on);
        if (visible)
            window_.show();
    }

    QWidget& window_;
    bool preventClose_ = false;
};

} // namespace

std::unique_ptr<WindowManager> makeQtWindowManager(QWidget& window)
{
    return std::make_unique<QtWindowManager>(window);
}

} // namespace quib
