#pragma once

#include <QWidget>

namespace quib {

class QuibController;

// The root view: shows the screen that the controller's phase calls for and rebuilds on every
// change of the controller.
class QuibApp : public QWidget {
    Q_OBJECT
public:
    QuibApp(QuibController& controller, QWidget* parent = nullptr);

private:
    void rebuild();

    QuibController& controller_;
};

} // namespace quib
