#include "app/screens/setup_flow.h"

#include "app/controller/quib_controller.h"
#include "app/screens/download_screen.h"
#include "app/screens/model_pick_screen.h"
#include "app/screens/own_server_screen.h"
#include "app/screens/setup_screen.h"
#include "app/screens/welcome_screen.h"

#include <QVBoxLayout>

namespace quib {

SetupFlow::SetupFlow(QuibController& controller, QWidget* parent) : ControllerView(controller, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    refresh();
}

void SetupFlow::refresh()
{
    if (shown_ == c_.phase && screen_) {
        screen_->refresh();
        return;
    }
    if (screen_) {
        // The tap that changed the phase may still be on the old screen's call stack.
        screen_->hide();
        screen_->deleteLater();
        screen_ = nullptr;
    }
    shown_ = c_.phase;
    switch (c_.phase) {
    case Phase::welcome: screen_ = new WelcomeScreen(c_); break;
    case Phase::model: screen_ = new ModelPickScreen(c_); break;
    case Phase::download: screen_ = new DownloadScreen(c_); break;
    case Phase::setup: screen_ = new SetupScreen(c_); break;
    case Phase::boot:
    case Phase::ready: break;
    case Phase::ownServer:
        screen_ = new OwnServerScreen(c_);
        break;
    }
    if (screen_)
        layout()->addWidget(screen_);
}

} // namespace quib
