#pragma once

#include <QColor>

namespace quib {

// Geometry (logical pixels) and colours of the speech bubble.
struct BubbleStyle {
    QRgb fill = 0xFFFFFFFF;
    QRgb border = 0x40FF6B00;        // the orange at 25 %
    double borderWidth = 1.5;
    double radius = 24;
    int padX = 18;
    int padY = 14;

    QRgb text = 0xFF2A1A0E;
    double textPx = 15.5;
    int textWeight = 500;
    double lineHeight = 1.35;        // times the font size

    int tailWidth = 22;
    int tailHeight = 12;
    int tailInset = 46;              // from the column's sides
    double jointWidth = 3;           // the white line that hides the border over the tail

    // Soft orange shadow below the box; the widget keeps a margin around the box for it.
    QRgb shadow = 0x24FF6B00;
    double shadowSigma = 7;
    double shadowDy = 5;
    int shadowMargin = 14;           // left, right and above the box
    int shadowMarginBelow = 4;       // below the tail: the shadow has faded by then
};

} // namespace quib
