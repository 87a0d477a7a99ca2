/*
 * Answers questions about displays from Qt's current screen list, keeping no copy, and merges Qt's
 * screen signals into one notification. Signals from the application and from each screen lead to
 * changed(), which arms a zero-delay timer whose timeout calls the listener. displayAt() ranks the
 * screens by distanceTo(), which sets the edges of a display.
 */
#include "app/platform/screen_info.h"

#include <QCursor>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace quib {

namespace {

DisplayInfo infoOf(const QScreen& screen)
{
    const QRect available = screen.availableGeometry();
    return {QSizeF(screen.geometry().size()), QPointF(available.topLeft()), QSizeF(available.size()),
            QPointF(screen.geometry().topLeft())};
}

class QtScreenInfo final : public QObject, public ScreenInfo {
public:
    QtScreenInfo()
    {
        pending_.setSingleShot(true);
        connect(&pending_, &QTimer::timeout, this, [this] {
            if (changed_)
                changed_();
        });
        const auto watch = [this](QScreen* screen) {
            connect(screen, &QScreen::geometryChanged, this, &QtScreenInfo::changed);
            connect(screen, &QScreen::availableGeometryChanged, this, &QtScreenInfo::changed);
        };
        for (QScreen* screen : QGuiApplication::screens())
            watch(screen);
        // A screen plugged in later needs its own geometry connections, or moving or resizing it
        // would go unnoticed.
        connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
            watch(screen);
            changed();
        });
        connect(qApp, &QGuiApplication::screenRemoved, this, &QtScreenInfo::changed);
        connect(qApp, &QGuiApplication::primaryScreenChanged, this, &QtScreenInfo::changed);
    }

    DisplayInfo primaryDisplay() const override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // With no screen at all, callers still get a usable size, and the empty visible fields
        // tell them that no work area is known.
        if (!screen)
            return {QSizeF(1440, 900), std::nullopt, std::nullopt, QPointF()};
        return infoOf(*screen);
    }

    std::optional<DisplayInfo> displayAt(QPointF point, double reach) const override
    {
        std::optional<DisplayInfo> nearest;
        double nearestDistance = reach;
        for (const QScreen* screen : QGuiApplication::screens()) {
            const DisplayInfo display = infoOf(*screen);
            const double distance = distanceTo(display, point);
            // The first match may lie exactly at `reach`; after that only a strictly nearer
            // display wins, so of two at equal distance the first listed stays.
            if (distance <= nearestDistance && (!nearest || distance < nearestDistance)) {
                nearest = display;
                nearestDistance = distance;
            }
        }
        return nearest;
    }

    QPointF cursorPosition() const override { return QCursor::pos(); }

    void onDisplaysChanged(std::function<void()> changed) override { changed_ = std::move(changed); }

private:
    void changed()
    {
        // Several signals come for one change, and Qt finishes its own updates first.
        if (!pending_.isActive())
            pending_.start(0);
    }

    std::function<void()> changed_;
    QTimer pending_;
};

} // namespace

double distanceTo(const DisplayInfo& display, QPointF point)
{
    // QRectF's right() is x plus width. For a 1920 wide display at x 0, a point at x 1920 gets dx
    // 1e-9 rather than 0, so a reach of 0 leaves it to the neighbour.
    const QRectF area(display.origin, display.size);
    // Half-open, as pixels are: the right edge belongs to the display beside it.
    const double dx = point.x() < area.left()     ? area.left() - point.x()
                      : point.x() >= area.right() ? point.x() - area.right() + 1e-9
                                                  : 0;
    const double dy = point.y() < area.top()       ? area.top() - point.y()
                      : point.y() >= area.bottom() ? point.y() - area.bottom() + 1e-9
                                                   : 0;
    // Past a corner both parts count: 3 to the left and 4 above gives 5.
    return std::hypot(dx, dy);
}

std::unique_ptr<ScreenInfo> makeQtScreenInfo()
{
    return std::make_unique<QtScreenInfo>();
}

} // namespace quib
