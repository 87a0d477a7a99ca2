/*
 * Turns pixels into points, 15.5 px at 96 dpi being 11.625 pt, and holds the weight within Qt's
 * range of 1 to 1000.
 */
#include "app/components/pixel_font.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace quib {

QFont pixelFont(double px, int weight)
{
    QFont font;
    if (px > 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        font.setPointSizeF(px * 72.0 / dpi);
    }
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    return font;
}

} // namespace quib
