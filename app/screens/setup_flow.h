#pragma once

#include "app/controller/enums.h"
#include "app/screens/controller_view.h"

#include <QPointer>

namespace quib {

// The setup card for the controller's phase: welcome, model choice, download or name and
// permissions. A screen stays (and keeps its own state) while the phase stays; other phases
// show nothing here.
class SetupFlow : public ControllerView {
    Q_OBJECT

public:
    explicit SetupFlow(QuibController& controller, QWidget* parent = nullptr);
    void refresh() override;

    // The screen shown, or null.
    ControllerView* screen() const { return screen_; }

private:
    QPointer<ControllerView> screen_;
    std::optional<Phase> shown_;
};

} // namespace quib
