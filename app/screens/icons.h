#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace quib {

// The app's line icons, drawn as shapes so they stay sharp at any size.
enum class Icon {
    download,
    rocket,
    doneAll,
    volumeUp,
    add,
    trash,
    lockOpen,
    settings,
    power,
    folder,
    close,
    arrowUp,
    mic,
    voice,
    desktop,
    touch,
    checkCircle,
};

class Icons {
public:
    // Draws `icon` in `colour`, fitted into the square centred in `box`.
    static void paint(QPainter& p, Icon icon, const QRectF& box, const QColor& colour);
};

} // namespace quib
