#include "app/app.h"

#include "app/controller/quib_controller.h"

namespace quib {

QuibApp::QuibApp(QuibController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller)
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&controller_, &QuibController::changed, this, &QuibApp::rebuild);
}

void QuibApp::rebuild()
{
    update();
}

} // namespace quib
