/*
 * Draws a translucent orange border around a box of the screen, in a frameless window that takes
 * no input or focus. frame() sizes, masks and shows it; paintEvent() fills it with one colour, and
 * the mask leaves only the border.
 */
#include "host/x11/frame_window.h"

#include <QPainter>
#include <QRegion>

namespace quib {

namespace {
const QColor kOrange(255, 107, 0, 210);
} // namespace

FrameWindow::FrameWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Velmora Quib: clic"));
}

void FrameWindow::frame(const QRectF& boxPt)
{
    const int outset = kGapPx + kWidthPx;
    // Rounds outward before widening, so the border never cuts into the box: 10.4 to 20.2 becomes
    // 10 to 21.
    const QRect outer = boxPt.toAlignedRect().adjusted(-outset, -outset, outset, outset);
    setGeometry(outer);
    const QRect inner = rect().adjusted(kWidthPx, kWidthPx, -kWidthPx, -kWidthPx);
    setMask(QRegion(rect()).subtracted(QRegion(inner)));
    show();
    raise();
}

void FrameWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Replaces the pixels instead of blending, so repeated paints do not build up the colour's
    // opacity.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), kOrange);
}

} // namespace quib
