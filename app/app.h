#pragma once

#include "app/screens/controller_view.h"

#include <QPointer>
#include <QWidget>

namespace quib {

class QuibController;

// The root view: fills the window with the view that the controller's phase calls for (the
// loading Quib while booting, the setup card, the overlay, or the settings when they are open)
// and brings it up to date on every notification of the controller. A view is replaced only
// when a different one is called for; otherwise it refreshes in place.
class QuibApp : public QWidget {
    Q_OBJECT

public:
    enum class View { boot, setup, overlay, settings };

    explicit QuibApp(QuibController& controller, QWidget* parent = nullptr);

    View view() const { return view_; }
    // The view shown (never null).
    ControllerView* current() const { return current_; }
    static View viewFor(const QuibController& controller);
    // The window's size is the controller's to choose: no view holds it open.
    QSize minimumSizeHint() const override { return QSize(1, 1); }

private:
    void rebuild();

    QuibController& controller_;
    View view_ = View::boot;
    QPointer<ControllerView> current_;
};

} // namespace quib
