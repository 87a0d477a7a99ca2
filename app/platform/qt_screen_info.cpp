/*
 * Reads Qt's current screen and cursor state on each call and keeps none of it, so a display
 * change shows in the next answer.
 */
#include "app/platform/screen_info.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace quib {

namespace {

class QtScreenInfo final : public ScreenInfo {
public:
    DisplayInfo primaryDisplay() const override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without a screen only a fixed size is given; both visible parts stay empty, so callers
        // must test them.
        if (!screen)
            return {QSizeF(1440, 900), std::nullopt, std::nullopt};
        const QRect available = screen->availableGeometry();
        return {QSizeF(screen->geometry().size()), QPointF(available.topLeft()),
                QSizeF(available.size())};
    }

    QPointF cursorPosition() const override { return QCursor::pos(); }
};

} // namespace

std::unique_ptr<ScreenInfo> makeQtScreenInfo()
{
    return std::make_unique<QtScreenInfo>();
}

} // namespace quib
