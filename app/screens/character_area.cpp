#include "app/screens/character_area.h"

#include "app/components/quib_pill.h"
#include "app/screens/fade_scale_effect.h"
#include "app/screens/round_icon_button.h"

#include <QCursor>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace quib {

namespace {
bool onXWayland()
{
    static const bool xwayland = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen && screen->name().startsWith(QLatin1String("XWAYLAND"));
    }();
    return xwayland;
}

constexpr double kPillSize = 150;
constexpr int kButtonPx = 30;
constexpr int kButtonGap = 4; // between the buttons and the farthest a hand reaches
constexpr int kFadeMs = 180;
constexpr int kEntranceMs = 1100;
constexpr double kEntranceShift = 120;
constexpr double kDragSlopPx = 4;
} // namespace

CharacterArea::CharacterArea(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), pill_(new QuibPill(Mood::idle, kPillSize, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    pill_->setHeadroom(QuibPill::fullHeadroom(kPillSize));
    pill_->setSideRoom(QuibPill::fullSideRoom(kPillSize));
    // The buttons stand beside everything Quib draws, so they never cover a waving hand.
    pill_->move(kButtonPx + kButtonGap, 0);
    setFixedSize(pill_->x() + pill_->width(), pill_->height());

    settings_ = new RoundIconButton(
        Icon::settings, kButtonPx, QStringLiteral("Ajustes"),
        [this] {
            if (actions_.openSettings)
                actions_.openSettings();
        },
        this);
    power_ = new RoundIconButton(
        Icon::power, kButtonPx, QStringLiteral("Apagar"),
        [this] {
            if (actions_.powerOff)
                actions_.powerOff();
        },
        this);
    settings_->move(0, pill_->headroom());
    power_->move(0, pill_->headroom() + kButtonPx + 6);
    setButtonsOpacity(0);

    // On the frame clock, like every animation here; its value is not used.
    pointerWatch_.setStartValue(0.0);
    pointerWatch_.setEndValue(1.0);
    pointerWatch_.setDuration(1000);
    pointerWatch_.setLoopCount(-1);
    connect(&pointerWatch_, &QVariantAnimation::valueChanged, this, [this] {
        if (isVisible() && pointerInside() && !pointerFrozenElsewhere())
            return;
        pointerWatch_.stop();
        setHovered(false);
    });

    stillCheck_.setInterval(kStillCheckMs);
    connect(&stillCheck_, &QTimer::timeout, this, &CharacterArea::checkStillPointer);

    fade_.setDuration(kFadeMs);
    connect(&fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setButtonsOpacity(v.toDouble()); });

    entrance_.setDuration(kEntranceMs);
    entrance_.setStartValue(0.0);
    entrance_.setEndValue(1.0);
    QEasingCurve elastic(QEasingCurve::OutElastic);
    elastic.setAmplitude(1.0);
    elastic.setPeriod(0.4);
    entrance_.setEasingCurve(elastic);
    connect(&entrance_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (!effect_)
            return;
        const EntranceFrame f = entranceFrame(v.toDouble());
        effect_->setFrame(f.opacity, f.scale, QPointF(f.dx, 0));
    });
    connect(&entrance_, &QVariantAnimation::finished, this, [this] {
        // Quib paints directly again once it has landed.
        pill_->setGraphicsEffect(nullptr);
    });
}

CharacterArea::EntranceFrame CharacterArea::entranceFrame(double v)
{
    // The elastic value overshoots 1, so only opacity is clamped. At 0 the frame is opacity 0,
    // scale 0.3, offset 120; at 1.1 it is opacity 1, scale 1.07, offset -12, slightly past the
    // resting place.
    return {std::clamp(v, 0.0, 1.0), 0.3 + 0.7 * v, (1 - v) * kEntranceShift};
}

void CharacterArea::setMood(Mood mood)
{
    pill_->setMood(mood);
}

void CharacterArea::playEntrance()
{
    ++entrances_;
    if (!effect_) {
        effect_ = new FadeScaleEffect(QPointF(1, 1));
        pill_->setGraphicsEffect(effect_);
    }
    const EntranceFrame first = entranceFrame(0);
    // Applied before the start so that the pill is not seen at rest for a moment.
    effect_->setFrame(first.opacity, first.scale, QPointF(first.dx, 0));
    entrance_.stop();
    entrance_.start();
}

void CharacterArea::setButtonsOpacity(double opacity)
{
    buttonsOpacity_ = opacity;
    // Hidden buttons cost nothing when Quib repaints beneath them.
    const bool visible = opacity > 0;
    for (RoundIconButton* b : {settings_, power_}) {
        b->setOpacity(opacity);
        b->setVisible(visible);
    }
}

void CharacterArea::setHovered(bool hovered)
{
    // A repeated call must not restart a running fade.
    if (hovered == hovered_)
        return;
    hovered_ = hovered;
    fade_.stop();
    // Starting from the current opacity avoids a jump: a pointer leaving at 0.4 fades from 0.4 to
    // 0.
    fade_.setStartValue(buttonsOpacity_);
    fade_.setEndValue(hovered ? 1.0 : 0.0);
    fade_.start();
}

void CharacterArea::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    pointerWatch_.stop();
    setHovered(true);
    if (onXWayland()) {
        stillAt_ = QCursor::pos();
        stillSince_.start();
        stillCheck_.start();
    }
}

void CharacterArea::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Left through a part of the window that lets the pointer through, still within the area.
    if (hovered_ && isVisible() && pointerInside()) {
        watchedAt_ = QCursor::pos();
        stillFor_.start();
        pointerWatch_.start();
        return;
    }
    pointerWatch_.stop();
    stillCheck_.stop();
    setHovered(false);
}

void CharacterArea::checkStillPointer()
{
    const QPoint now = QCursor::pos();
    if (!isVisible() || !pointerInside()) {
        stillCheck_.stop();
        return;
    }
    if (now != stillAt_) {
        stillAt_ = now;
        stillSince_.restart();
        if (!hovered_)
            setHovered(true); // back over Quib from a Wayland window: no enter comes
        return;
    }
    // A hand that rests on a button is about to press it; a held button is a press or a drag.
    if (hovered_ && stillSince_.elapsed() > kStillPointerMs && !restsOnButton(now) &&
        QGuiApplication::mouseButtons() == Qt::NoButton) {
        pointerWatch_.stop();
        setHovered(false);
    }
}

bool CharacterArea::restsOnButton(const QPoint& global) const
{
    const QPoint at = mapFromGlobal(global);
    for (const RoundIconButton* b : {settings_, power_})
        if (b->isVisible() && b->geometry().contains(at))
            return true;
    return false;
}

bool CharacterArea::pointerFrozenElsewhere()
{
    // On XWayland (GNOME's X11 windows) the X pointer stops where it left the X windows once it
    // is over a Wayland one: a position that has not moved since it went through a hole may be
    // anywhere. A hand on its way to the buttons crosses the hole well within the grace.
    if (!onXWayland())
        return false;
    const QPoint now = QCursor::pos();
    if (now != watchedAt_) {
        watchedAt_ = now;
        stillFor_.restart();
        return false;
    }
    return stillFor_.elapsed() > kFrozenPointerMs;
}

bool CharacterArea::pointerInside() const
{
    // Asks for the global cursor position, as no mouse events arrive while the pointer is over a
    // hole in the window.
    return rect().contains(mapFromGlobal(QCursor::pos()));
}

void CharacterArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pill_->geometry().contains(event->position().toPoint()))
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    dragging_ = false;
    holdingPress_ = false;
    pressAt_ = event->globalPosition();
    if (holdToTalk_ && actions_.clock && actions_.holdStart)
        holdTimer_ = actions_.clock->singleShot(kHoldDelay, [this] {
            holdingPress_ = true;
            actions_.holdStart();
        });
    event->accept();
}

void CharacterArea::setListenPaused(bool paused)
{
    pill_->setListenPaused(paused);
}

void CharacterArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return QWidget::mouseMoveEvent(event);
    if (holdingPress_)
        return; // talking: Quib stays where it is
    if (!dragging_) {
        const QPointF moved = event->globalPosition() - pressAt_;
        if (std::abs(moved.x()) + std::abs(moved.y()) < kDragSlopPx)
            return;
        holdTimer_.reset();
        dragging_ = true;
        if (actions_.dragStart)
            actions_.dragStart();
    }
    if (actions_.dragUpdate)
        actions_.dragUpdate();
}

void CharacterArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_ || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    holdTimer_.reset();
    if (holdingPress_) {
        holdingPress_ = false;
        actions_.holdEnd();
        return;
    }
    if (dragging_) {
        endDrag();
        return;
    }
    if (actions_.tap)
        actions_.tap();
}

bool CharacterArea::event(QEvent* event)
{
    // The pointer taken away mid-drag (a grab elsewhere, the window hidden) ends the drag.
    if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::Hide) {
        pressed_ = false;
        holdTimer_.reset();
        if (holdingPress_) {
            holdingPress_ = false;
            actions_.holdEnd();
        }
        if (dragging_)
            endDrag();
    }
    return QWidget::event(event);
}

void CharacterArea::endDrag()
{
    // Cleared before the callback: if that hides the window, the Hide event finds no drag to end a
    // second time.
    dragging_ = false;
    if (actions_.dragEnd)
        actions_.dragEnd();
}

} // namespace quib
