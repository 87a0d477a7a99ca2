#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class QWidget;

namespace quib {

// How the window first appears.
struct WindowOptions {
    QSizeF size{600, 760};
    QString title = QStringLiteral("Velmora Quib");
    bool transparent = true;
    bool skipTaskbar = false;
    bool titleBarHidden = true;
};

// The host window as the app sees it, in screen points (top-left origin).
class WindowManager {
public:
    virtual ~WindowManager() = default;

    // Applies the options and centres the window on the display under the cursor (the primary
    // display when none is); the window stays hidden until show().
    virtual void prepare(const WindowOptions& options) = 0;
    virtual void setShadow(bool on) = 0;
    virtual void setPreventClose(bool on) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    virtual void setAlwaysOnTop(bool on) = 0;
    virtual QRectF bounds() const = 0;
    virtual void setBounds(const QRectF& rect) = 0;
    virtual QPointF position() const = 0;
    virtual void setPosition(const QPointF& topLeft) = 0;
    // Lets the window system move the window with the pointer (a native drag).
    virtual void startDrag() = 0;
};

// Over the host's main window.
std::unique_ptr<WindowManager> makeQtWindowManager(QWidget& window);

} // namespace quib
