/*
 * Places a server form in a scroll area, with the buttons for going back and going on beneath it,
 * inside a setup shell. The form holds the input; this screen only connects the buttons to the
 * form and the controller.
 */
#include "app/screens/own_server_screen.h"

#include "app/controller/quib_controller.h"
#include "app/screens/orange_button.h"
#include "app/screens/server_form.h"
#include "app/screens/setup_shell.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quib {

namespace {
constexpr double kPillSize = 110;
const QString kLine = QStringLiteral("¡Genial! Dime dónde está tu servidor y qué modelo uso.");
} // namespace

OwnServerScreen::OwnServerScreen(QuibController& controller, QWidget* parent) : ControllerView(controller, parent)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);

    auto* inner = new QWidget;
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(4, 0, 4, 0);
    form_ = new ServerForm(c_, ServerForm::Place::setup, this);
    innerColumn->addWidget(form_);
    innerColumn->addStretch(1);
    // Only the form scrolls. The buttons are added to the outer column, so they stay in view when
    // the window is low.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    back_ = new OrangeButton(
        QStringLiteral("Volver"), [this] { c_.leaveOwnServer(); }, true);
    // Going on is handed to save() as a callback instead of being called after it, so the form
    // decides when ownServerChosen() runs.
    continue_ =
        new OrangeButton(QStringLiteral("Continuar"), [this] { form_->save([this] { c_.ownServerChosen(); }); });
    buttons->addStretch(1);
    buttons->addWidget(back_);
    buttons->addWidget(continue_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // The shell gets its mood and line here directly, so the constructor needs no refresh().
    shell_ = new SetupShell(c_.window(), Mood::talking, kLine, body, kPillSize);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(shell_);
}

// Leaves the form alone, so a controller update does not touch what the user has typed.
void OwnServerScreen::refresh()
{
    shell_->setMood(Mood::talking);
    shell_->setLine(kLine);
}

} // namespace quib
