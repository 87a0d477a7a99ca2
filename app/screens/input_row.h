#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;

namespace quib {

class RoundIconButton;

// The overlay's text input: a white, fully rounded field with a soft shadow, the hint
// "Escríbele a Quib…" and a round orange send button. Return or the button sends: the text is
// taken, the field cleared, and onSend called with the text (empty text included).
class InputRow : public QWidget {
    Q_OBJECT

public:
    explicit InputRow(std::function<void(QString)> onSend, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    RoundIconButton* sendButton() const { return send_; }
    void send();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(QString)> onSend_;
    QLineEdit* field_;
    RoundIconButton* send_;
};

} // namespace quib
