// Window modes and pill placement.
#include "app/controller/quib_controller.h"

#include "app/platform/clock.h"
#include "app/platform/fire_and_forget.h"
#include "app/platform/screen_info.h"
#include "app/platform/window_manager.h"
#include "app/services/native.h"
#include "app/services/settings.h"
#include "app/services/sfx.h"

#include <QDateTime>

#include <cmath>

#include <algorithm>

namespace quib {

namespace {

// Distance from the right and bottom edges of the visible area to the default corner, used while
// no anchor is stored.
constexpr double kAnchorInset = 14;

QSizeF sizeOf(WinMode mode)
{
    switch (mode) {
    case WinMode::setup: return {600, 760};
    case WinMode::compact: return {220, 200};
    case WinMode::bubble: return {400, 360};
    case WinMode::input: return {400, 430};
    case WinMode::consent: return {400, 450};
    case WinMode::settings: return {640, 780};
    }
    return {220, 200};
}

bool isOverlay(WinMode mode)
{
    return mode != WinMode::setup && mode != WinMode::settings;
}

} // namespace

// The first matching state wins: settings cover a pending consent, consent covers the input row,
// and that covers the bubble. The order matters because several of these can hold at once.
void QuibController::_syncWindow()
{
    if (phase != Phase::ready || poweredOff)
        return;
    WinMode mode = WinMode::compact;
    if (settingsOpen)
        mode = WinMode::settings;
    else if (pendingConsent.has_value())
        mode = WinMode::consent;
    else if (inputOpen)
        mode = WinMode::input;
    else if (!bubble.isEmpty() || !heard.isEmpty() || hearingProblem != HearingProblem::none)
        mode = WinMode::bubble; // the button for a hearing problem needs the room too
    fireAndForget(_win(mode));
}

QCoro::Task<> QuibController::_win(WinMode mode)
{
    if (winMode == mode)
        co_return;
    // Set before the await below, so a second call for the same mode returns at once and a call
    // for another mode can be noticed on resuming.
    winMode = mode;
    const DisplayInfo display = screen().primaryDisplay();
    const QPointF origin = display.visibleOrigin.value_or(QPointF(0, 0));
    const QSizeF area = display.visibleSize.value_or(display.size);
    const QSizeF size = sizeOf(mode);

    const bool overlay = isOverlay(mode);
    if (overlay != overlayOn) {
        overlayOn = overlay;
        co_await Native::setOverlay(overlay);
        // Another mode was asked for while the host answered: that call places the window,
        // whichever of the two replies came back first.
        if (winMode != mode)
            co_return;
    }
    if (!overlay)
        window().setAlwaysOnTop(false);
    winSize = size;
    // Setup and settings are centred: in a 1920 x 1040 area at (0, 0), the 640 x 780 settings
    // window lands at (640, 130).
    const QRectF rect = overlay
        ? _overlayRect(size, origin, area)
        : QRectF(origin.x() + (area.width() - size.width()) / 2,
                 origin.y() + (area.height() - size.height()) / 2, size.width(), size.height());
    window().setBounds(rect);
    if (!window().isVisible())
        window().show();
}

std::optional<QPointF> QuibController::_anchor() const
{
    // A negative X stands for no stored anchor; Y is not looked at.
    if (settings.anchorX >= 0)
        return QPointF(settings.anchorX, settings.anchorY);
    return std::nullopt;
}

// The anchor is the window's bottom-right corner, so a mode change grows or shrinks it up and to
// the left. With a 1920 x 1040 area at (0, 0) and no anchor, the corner is (1906, 1026): compact
// starts at (1686, 826), bubble at (1506, 666).
QRectF QuibController::_overlayRect(QSizeF size, QPointF origin, QSizeF area,
                                    std::optional<QPointF> anchor) const
{
    QPointF corner = anchor ? *anchor
                            : _anchor().value_or(QPointF(origin.x() + area.width() - kAnchorInset,
                                                         origin.y() + area.height() - kAnchorInset));
    // Lower bound last: a window larger than the area keeps its top-left inside it.
    corner.setX(std::max(std::min(corner.x(), origin.x() + area.width()), origin.x() + size.width()));
    corner.setY(std::max(std::min(corner.y(), origin.y() + area.height()), origin.y() + size.height()));
    return QRectF(corner.x() - size.width(), corner.y() - size.height(), size.width(), size.height());
}

} // namespace quib

namespace quib {

namespace {
constexpr double kSpeedKeep = 0.6;
constexpr double kSpeedNew = 0.4;
constexpr double kDizzySpeed = 1500;
constexpr Millis kDizzyFor{1100};
} // namespace

QCoro::Task<> QuibController::dragStart()
{
    if (dragging || poweredOff)
        co_return;
    dragging = true;
    dragSpeed = 0;
    dragWindowOrigin = window().position();
    dragCursorOrigin = lastCursor = screen().cursorPosition();
    lastCursorTime = clock().now();
}

QCoro::Task<> QuibController::dragUpdate()
{
    if (!dragging || dragBusy)
        co_return;
    dragBusy = true;
    const QPointF cursor = screen().cursorPosition();
    const QDateTime now = clock().now();
    // At least 1 ms, since two updates can share a timestamp or the clock can step back, and the
    // speed below divides by this.
    const qint64 dtMs = std::clamp<qint64>(lastCursorTime.msecsTo(now), 1, 1000);
    const QPointF delta = cursor - lastCursor;
    const double distance = std::hypot(delta.x(), delta.y());
    // Smoothed so that one jump of the cursor weighs less: from rest, 48 units in 16 ms is 3000
    // per second but gives 1200, under kDizzySpeed; a second such step gives 720 + 1200 = 1920 and
    // triggers the shock.
    dragSpeed = dragSpeed * kSpeedKeep + (distance * 1000.0 / double(dtMs)) * kSpeedNew;
    lastCursor = cursor;
    lastCursorTime = now;
    // Measured from the start of the drag, not added step by step, so rounding cannot build up.
    window().setPosition(dragWindowOrigin + (cursor - dragCursorOrigin));
    if (dragSpeed > kDizzySpeed)
        _shock();
    dragBusy = false;
}

QCoro::Task<> QuibController::dragEnd()
{
    if (!dragging)
        co_return;
    dragging = false;
    // Saves the same bottom-right corner that _overlayRect places windows by.
    const QRectF bounds = window().bounds();
    settings.update([&] {
        settings.anchorX = bounds.right();
        settings.anchorY = bounds.bottom();
    });
}

void QuibController::_shock()
{
    if (mood != Mood::shocked) {
        // Saved only on entering the shock, as later fast updates would overwrite it with the
        // shocked mood itself.
        moodBeforeShock = mood == Mood::walking ? Mood::idle : mood;
        fireAndForget(Sfx::play(QStringLiteral("shock")));
    }
    mood = Mood::shocked;
    // Other text on show, such as a reply, stays unless it starts with "¡".
    if (bubble.isEmpty() || bubble.startsWith(QStringLiteral("¡")))
        bubble = QStringLiteral("¡Aaaah! ¡Que me mareo! 😵");
    notifyListeners();
    shockTimer = clock().singleShot(kDizzyFor, [this] {
        // Something else has set the mood meanwhile, so neither it nor the bubble is touched.
        if (mood != Mood::shocked)
            return;
        mood = asleep ? Mood::sleeping
                      : (moodBeforeShock == Mood::shocked ? Mood::idle : moodBeforeShock);
        if (bubble.startsWith(QStringLiteral("¡Aaaah")))
            bubble.clear();
        notifyListeners();
    });
}

// One tap does one thing, tried in order: cancel a shown click target, wake, stop the turn, and
// only then open or close the input row.
void QuibController::toggleInput()
{
    if (showingClickTarget) {
        cancelClick();
        return;
    }
    if (asleep) {
        fireAndForget(wake());
        return;
    }
    // A tap while Quib thinks or speaks stops it; the consent card has buttons of its own.
    if ((thinking || speaking) && !pendingConsent) {
        stopTurn();
        return;
    }
    inputOpen = !inputOpen;
    _activity();
    notifyListeners();
    if (inputOpen)
        fireAndForget(Native::activate());
}

} // namespace quib
