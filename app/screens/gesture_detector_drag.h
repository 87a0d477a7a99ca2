#pragma once

#include <QPoint>
#include <QWidget>

namespace quib {

class WindowManager;

// An invisible area by which the window is dragged: a press followed by a move asks the window
// system to move the window with the pointer until the button is released. As the setup card's
// drag strip it is full-width and 22 px high (asStrip); as a header it holds other widgets,
// whose own presses (buttons) stay theirs.
class GestureDetectorDrag : public QWidget {
    Q_OBJECT

public:
    explicit GestureDetectorDrag(WindowManager& window, QWidget* parent = nullptr);
    static GestureDetectorDrag* asStrip(WindowManager& window, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    WindowManager& window_;
    QPoint pressAt_;
    bool pressed_ = false;
};

} // namespace quib
