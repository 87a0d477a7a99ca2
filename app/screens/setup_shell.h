#pragma once

#include "app/controller/enums.h"
#include "app/screens/peach_card.h"

namespace quib {

class AnimatedBubble;
class QuibPill;
class WindowManager;

// The frame of each setup screen: a peach card with large rounded corners and a soft orange
// shadow holding, top to bottom, the drag strip, Quib's speech bubble, Quib and the screen's
// own body, which fills the remaining height. Outside the card the window stays transparent.
class SetupShell : public PeachCard {
    Q_OBJECT

public:
    SetupShell(WindowManager& window, Mood mood, const QString& line, QWidget* body,
               double pillSize, QWidget* parent = nullptr);

    void setMood(Mood mood);
    // Only a different text replays the bubble's entrance.
    void setLine(const QString& line);
    void setPillSize(double size);

    AnimatedBubble* bubble() const { return bubble_; }
    QuibPill* pill() const { return pill_; }
    QWidget* body() const { return body_; }

private:
    AnimatedBubble* bubble_;
    QuibPill* pill_;
    QWidget* body_;
};

} // namespace quib
