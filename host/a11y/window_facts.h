#pragma once

#include <QRect>
#include <QString>

#include <optional>

namespace quib {

// What the desktop session tells about the window whose text is wanted.
struct WindowFacts {
    qint64 pid = 0;            // its process; 0 where the session does not tell (Wayland)
    QString title;             // empty when unknown
    std::optional<QRect> rect; // on the screen, where the session tells it (X11)
};

} // namespace quib
