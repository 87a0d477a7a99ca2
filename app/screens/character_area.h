#pragma once

#include "app/controller/enums.h"
#include "app/platform/clock.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>

namespace quib {

class FadeScaleEffect;
class QuibPill;
class RoundIconButton;

// Quib in the overlay, with room at its sides for the waving hands, and the "Ajustes" and
// "Apagar" buttons left of that room at its top that fade in (180 ms) while the pointer is over
// the area. The window lets the pointer through wherever nothing is drawn, so the pointer leaves
// the window on its way from Quib to the buttons: while it stays within the area it still counts
// as over it, watched frame by frame until it comes back or goes. A tap on Quib and the phases
// of a drag go to the callbacks; an entrance springs Quib in from the right over 1100 ms.
// On XWayland the X pointer stops where it was once the pointer is over a Wayland window, with
// no leave: there a pointer resting over Quib (not on a button) counts as gone after a while,
// and the buttons come back as soon as it moves over Quib again.
class CharacterArea : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> tap;
        std::function<void()> dragStart;
        std::function<void()> dragUpdate;
        std::function<void()> dragEnd;
        std::function<void()> openSettings;
        std::function<void()> powerOff;
        // Hold-to-talk: a press on Quib held still for a moment starts it, its release ends it
        // (instead of a tap). Only while setHoldToTalk(true), and only with a clock.
        std::function<void()> holdStart;
        std::function<void()> holdEnd;
        Clock* clock = nullptr;
    };

    explicit CharacterArea(Actions actions, QWidget* parent = nullptr);

    QuibPill* pill() const { return pill_; }
    RoundIconButton* settingsButton() const { return settings_; }
    RoundIconButton* powerButton() const { return power_; }
    void setMood(Mood mood);
    void setHoldToTalk(bool on) { holdToTalk_ = on; }
    // While paused, Quib wears a crossed-out ear.
    void setListenPaused(bool paused);
    // How long a press on Quib is held still before it counts as holding, not a tap.
    static constexpr Millis kHoldDelay{350};

    bool isHovered() const { return hovered_; }
    void setHovered(bool hovered);
    // 0 hidden .. 1 shown, mid-fade included.
    double buttonsOpacity() const { return buttonsOpacity_; }

    // Starts (or restarts) the entrance.
    void playEntrance();
    bool isEntering() const { return entrance_.state() == QAbstractAnimation::Running; }
    int entrances() const { return entrances_; }
    // The frame of the entrance at v (the elastic curve's value): opacity, scale, x offset.
    struct EntranceFrame {
        double opacity;
        double scale;
        double dx;
    };
    static EntranceFrame entranceFrame(double v);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setButtonsOpacity(double opacity);
    void endDrag();
    bool pointerInside() const;
    // Whether the pointer may be anywhere though it seems inside (XWayland, still too long).
    bool pointerFrozenElsewhere();
    static constexpr qint64 kFrozenPointerMs = 400;
    // XWayland: while hovered, a pointer that rests this long over Quib may have gone onto a
    // Wayland window; looked at every kStillCheckMs.
    void checkStillPointer();
    bool restsOnButton(const QPoint& global) const;
    static constexpr qint64 kStillPointerMs = 1500;
    static constexpr int kStillCheckMs = 250;

    Actions actions_;
    QuibPill* pill_;
    RoundIconButton* settings_;
    RoundIconButton* power_;
    bool hovered_ = false;
    double buttonsOpacity_ = 0;
    QVariantAnimation fade_;
    QVariantAnimation pointerWatch_; // runs while the pointer is in a hole of the window, inside
    // Where the pointer was last seen during the watch, and since when it has not moved.
    QPoint watchedAt_;
    QElapsedTimer stillFor_;
    QTimer stillCheck_;
    QPoint stillAt_;
    QElapsedTimer stillSince_;
    QVariantAnimation entrance_;
    QPointer<FadeScaleEffect> effect_;
    int entrances_ = 0;
    bool holdToTalk_ = false;
    bool holdingPress_ = false;
    std::unique_ptr<TimerHandle> holdTimer_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressAt_;
};

} // namespace quib
