/*
 * Draws a band around a box by filling the whole window and letting the mask set in frame() cut
 * out its middle. Whether a callback came at construction decides the window flags and whether
 * frame() asks for the keyboard.
 */
#include "host/x11/frame_window.h"

#include <QKeyEvent>
#include <QPainter>
#include <QRegion>

namespace quib {

namespace {
const QColor kOrange(255, 107, 0, 210);
} // namespace

namespace {

Qt::WindowFlags flagsFor(bool takesKeyboard)
{
    Qt::WindowFlags flags =
        Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;
    // A window the desktop manages, and that takes input, can be given the keyboard; its thin
    // band is then all it takes of the pointer.
    if (!takesKeyboard)
        flags |= Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput;
    return flags;
}

} // namespace

FrameWindow::FrameWindow(std::function<void()> onEscape)
    : QWidget(nullptr, flagsFor(bool(onEscape))), onEscape_(std::move(onEscape))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Reads the member, since the parameter has been moved from by now.
    setAttribute(Qt::WA_ShowWithoutActivating, !onEscape_);
    setWindowTitle(QStringLiteral("Velmora Quib: clic"));
}

void FrameWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && onEscape_)
        onEscape_();
    else
        QWidget::keyPressEvent(event);
}

void FrameWindow::frame(const QRectF& boxPt)
{
    const int outset = kGapPx + kWidthPx;
    // A box at (100, 100) sized 50x20 gives a window at (92, 92) sized 66x36, with a hole of
    // 58x28.
    const QRect outer = boxPt.toAlignedRect().adjusted(-outset, -outset, outset, outset);
    setGeometry(outer);
    const QRect inner = rect().adjusted(kWidthPx, kWidthPx, -kWidthPx, -kWidthPx);
    setMask(QRegion(rect()).subtracted(QRegion(inner)));
    show();
    raise();
    if (onEscape_)
        activateWindow();
}

void FrameWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source mode stores the colour's own alpha instead of blending it over earlier contents.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), kOrange);
}

} // namespace quib
