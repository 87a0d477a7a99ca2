#pragma once

#include <QWidget>

namespace quib {

class QuibController;

// A view that reads the controller. refresh() brings it up to date in place after each of the
// controller's notifications; views rebuild widgets only where the shape of what they show
// changed, so a notification that changes a text costs a text change.
class ControllerView : public QWidget {
    Q_OBJECT

public:
    explicit ControllerView(QuibController& controller, QWidget* parent = nullptr)
        : QWidget(parent), c_(controller)
    {
    }
    virtual void refresh() = 0;

protected:
    QuibController& c_;
};

} // namespace quib
