#pragma once

#include "app/screens/controller_view.h"

#include <optional>

class QLabel;
class QShortcut;

namespace quib {

class Bubble;
class CharacterArea;
class ConsentCard;
class InputRow;
class OrangeButton;
class ScrollingText;

// Quib during normal use, at the window's bottom-right corner, with what it has to show stacked
// above it: the consent card or the speech bubble, "Dar permisos", the input row. The window
// around it is transparent; the controller sizes it for what is shown.
class OverlayView : public ControllerView {
    Q_OBJECT

public:
    explicit OverlayView(QuibController& controller, QWidget* parent = nullptr);
    void refresh() override;

    // The bubble's text: what was heard (after the microphone sign) unless a consent is pending,
    // otherwise what Quib says.
    static QString shownText(const QString& bubble, const QString& heard, bool consentPending);

    ConsentCard* consentCard() const { return consent_; }
    Bubble* bubble() const { return bubble_; }
    ScrollingText* bubbleText() const { return text_; }
    OrangeButton* grantButton() const { return grant_; }
    InputRow* inputRow() const { return input_; }
    // Under the input row while a typed request waits for the turn in progress.
    QLabel* waitingNote() const { return waitingNote_; }
    CharacterArea* character() const { return character_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Quib stays put: the bubble's text scrolls sooner when the window has less room.
    void fitBubble();

    ConsentCard* consent_;
    Bubble* bubble_;
    ScrollingText* text_;
    OrangeButton* grant_;
    InputRow* input_;
    QLabel* waitingNote_;
    // Escape anywhere in the window stops Quib while it thinks or speaks.
    QShortcut* escape_;
    // The waiting request the field was showing, to empty the field once it has been sent.
    std::optional<QString> shownWaiting_;
    CharacterArea* character_;
    std::optional<int> appearSeen_;
};

} // namespace quib
