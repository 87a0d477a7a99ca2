#pragma once

#include <QObject>

class QWidget;

namespace quib {

// Keeps the mouse wheel from changing a control that the user has not chosen: the control takes
// focus only from a click or the keyboard, and while it has no focus a wheel turn over it
// scrolls the page around it instead.
class WheelGuard : public QObject {
    Q_OBJECT

public:
    // Guards `control` for as long as it exists.
    static void guard(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace quib
