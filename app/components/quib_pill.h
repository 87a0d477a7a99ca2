#pragma once

#include "app/components/quib_painter.h"
#include "app/controller/enums.h"

#include <QWidget>

#include <memory>

namespace quib {

// Quib at any size, kept moving. The view is `size` wide and 0.86 `size` high (150 x 129 at
// size 150), plus an optional headroom above for the parts that rise over the body (spinner,
// thinking dots, "z") and side room for the hands, which reach a little past the sides when they
// wave; both are clipped without their room. A 60-second cycle on Qt's animation clock
// (the one frame clock shared by every animation of the app) sets the time; each frame repaints
// only this view. The cycle starts when the view is first shown and pauses while it is hidden.
class QuibPill : public QWidget {
    Q_OBJECT

public:
    explicit QuibPill(Mood mood = Mood::idle, double size = 150, QWidget* parent = nullptr);
    ~QuibPill() override;

    Mood mood() const { return mood_; }
    // Takes effect on the next frame, without a transition.
    void setMood(Mood mood);
    // Quib wears the crossed-out ear while listening is paused.
    bool listenPaused() const { return listenPaused_; }
    void setListenPaused(bool paused);

    // The width in logical pixels; sizes of zero or less are taken as 1.
    double pillSize() const { return size_; }
    void setPillSize(double size);

    int headroom() const { return headroom_; }
    void setHeadroom(int px);
    // The headroom that nothing drawn at `size` rises above.
    static int fullHeadroom(double size);

    // Room on each side, for a pill centred by its layout.
    int sideRoom() const { return sideRoom_; }
    void setSideRoom(int px);
    // The side room that no hand drawn at `size` reaches past.
    static int fullSideRoom(double size);

    // Seconds into the current 60-second cycle.
    double t() const { return tSec_; }
    bool isAnimating() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Cycle;
    void applySize();
    void onFrame(int ms);

    QuibPainter painter_;
    Mood mood_;
    bool listenPaused_ = false;
    double size_ = 150;
    int headroom_ = 0;
    int sideRoom_ = 0;
    double tSec_ = 0;
    std::unique_ptr<Cycle> cycle_;
};

} // namespace quib
