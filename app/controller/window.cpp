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

constexpr double kAnchorInset = 14;
// From the window's bottom-right corner to about the middle of the character: the display
// Quib is on is the one holding this point.
const QPointF kToCharacter(80, 80);
// A character this close to a display is held inside it (a smaller screen than before); farther
// off, the display it was on is gone.
constexpr double kDisplayReach = 120;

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
    const bool overlay = isOverlay(mode);
    QSizeF size = sizeOf(mode);
    // Sized for what it holds: a consent card with a long detail and a note must not lose the
    // bottom of its buttons.
    if (overlay && overlayNeeds)
        size.setHeight(std::max(size.height(), std::ceil(overlayNeeds(size.width()))));
    // The same mode again: applied again only when what it holds needs another size.
    if (winMode == mode && (size == winSize || !overlay))
        co_return;
    winMode = mode;
    const Placement place = _placement();
    const QPointF origin = place.origin;
    const QSizeF area = place.area;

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
    const QRectF rect = overlay ? _overlayRect(size, origin, area, place.corner)
        : QRectF(origin.x() + (area.width() - size.width()) / 2,
                 origin.y() + (area.height() - size.height()) / 2, size.width(), size.height());
    window().setBounds(rect);
    if (!window().isVisible())
        window().show();
}

std::optional<QPointF> QuibController::_anchor() const
{
    if (settings.anchorX >= 0)
        return QPointF(settings.anchorX, settings.anchorY);
    return std::nullopt;
}

QuibController::Placement QuibController::_placement() const
{
    const auto visible = [](const DisplayInfo& display) {
        return std::pair(display.visibleOrigin.value_or(display.origin), display.visibleSize.value_or(display.size));
    };
    if (const std::optional<QPointF> anchor = _anchor()) {
        // Quib stays on the display it was left on, wherever that is on the desktop.
        if (const std::optional<DisplayInfo> display = screen().displayAt(*anchor - kToCharacter, kDisplayReach)) {
            const auto [origin, area] = visible(*display);
            return {origin, area, *anchor};
        }
    }
    // No anchor yet, or its display is gone: the primary display's corner. The stored anchor
    // stays, so Quib goes back there when that display returns.
    const auto [origin, area] = visible(screen().primaryDisplay());
    return {origin, area, QPointF(origin.x() + area.width() - kAnchorInset, origin.y() + area.height() - kAnchorInset)};
}

void QuibController::_displaysChanged()
{
    // Every mode is placed afresh on the displays there are now.
    winMode.reset();
    _syncWindow();
}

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
    const qint64 dtMs = std::clamp<qint64>(lastCursorTime.msecsTo(now), 1, 1000);
    const QPointF delta = cursor - lastCursor;
    const double distance = std::hypot(delta.x(), delta.y());
    dragSpeed = dragSpeed * kSpeedKeep + (distance * 1000.0 / double(dtMs)) * kSpeedNew;
    lastCursor = cursor;
    lastCursorTime = now;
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
    const QRectF dropped = window().bounds();
    const QPointF anchor = dropped.bottomRight();
    // Dropped across two displays: pulled wholly onto the one the character is on.
    QRectF bounds = dropped;
    if (const std::optional<DisplayInfo> display = screen().displayAt(anchor - kToCharacter, kDisplayReach)) {
        bounds = _overlayRect(dropped.size(), display->visibleOrigin.value_or(display->origin),
                              display->visibleSize.value_or(display->size), anchor);
        if (bounds != dropped)
            window().setBounds(bounds);
    }
    settings.update([&] {
        settings.anchorX = bounds.right();
        settings.anchorY = bounds.bottom();
    });
}

void QuibController::_shock()
{
    if (mood != Mood::shocked) {
        moodBeforeShock = mood == Mood::walking ? Mood::idle : mood;
        fireAndForget(Sfx::play(QStringLiteral("shock")));
    }
    mood = Mood::shocked;
    if (bubble.isEmpty() || bubble.startsWith(QStringLiteral("¡")))
        bubble = QStringLiteral("¡Aaaah! ¡Que me mareo! 😵");
    notifyListeners();
    shockTimer = clock().singleShot(kDizzyFor, [this] {
        if (mood != Mood::shocked)
            return;
        mood = asleep ? Mood::sleeping
                      : (moodBeforeShock == Mood::shocked ? Mood::idle : moodBeforeShock);
        if (bubble.startsWith(QStringLiteral("¡Aaaah")))
            bubble.clear();
        notifyListeners();
    });
}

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

void QuibController::closeInput()
{
    if (!inputOpen)
        return;
    inputOpen = false;
    _activity();
    notifyListeners();
}

} // namespace quib
