#pragma once

#include <QIcon>
#include <QImage>

namespace quib {

// Quib as an icon, drawn by the character painter at exactly the size it is shown at: a tray
// that asks for 22 points at scale 2 gets 44 sharp pixels, never a stretched or cropped picture.
// Up to 48 pixels the strokes are bolder, so that the face still reads.
class QuibIcon {
public:
    // The whole character (feet included), centred in a square of `sizePx` pixels.
    static QImage render(int sizePx);
    // The same for any size and scale, and in any rectangle, keeping its proportions.
    static QIcon icon();
};

} // namespace quib
