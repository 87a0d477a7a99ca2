/*
 * Lets the user pick between the engine on this computer and a server of their own, and applies
 * the pick. The pick on screen (wantsServer_) is kept apart from the saved one
 * (c_.settings.useOwnServer), so the server form can be open before anything is stored. Going back
 * to this computer takes effect in choose(); going to the server takes effect through the form's
 * save and its callback. Changes of ownServerStatus come back through refresh().
 */
#include "app/screens/settings/engine_section.h"

#include "app/controller/quib_controller.h"
#include "app/platform/fire_and_forget.h"
#include "app/screens/orange_button.h"
#include "app/screens/overhang_item.h"
#include "app/screens/server_form.h"
#include "app/screens/settings/settings_rows.h"
#include "app/services/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quib {

EngineSection::EngineSection(QuibController& controller, QWidget* page)
    : SettingsSection(QStringLiteral("Motor"), controller), wantsServer_(controller.settings.useOwnServer)
{
    body()->addWidget(settings_rows::textLabel(
        QStringLiteral("Dónde piensa Quib: con el motor que instala en este ordenador o con un modelo que ya "
                       "tienes en un servidor tuyo."),
        13.5, 400, true));
    auto* choiceRow = new QWidget;
    auto* choice = new QHBoxLayout(choiceRow);
    choice->setContentsMargins(0, 0, 0, 0);
    choice->setSpacing(0);
    here_ = new OrangeButton(QStringLiteral("En este ordenador"), [this] { choose(false); });
    server_ = new OrangeButton(QStringLiteral("En mi servidor"), [this] { choose(true); });
    choice->addWidget(here_);
    choice->addWidget(server_);
    choice->addStretch(1);
    // The pills line up with the text above, their glow overhanging.
    OverhangItem::add(*body(), choiceRow, QMargins(OrangeButton::kSideMargin, 0, 0, 0));

    formBox_ = new QWidget;
    auto* column = new QVBoxLayout(formBox_);
    column->setContentsMargins(0, 6, 0, 0);
    form_ = new ServerForm(c_, ServerForm::Place::settings, page);
    column->addWidget(form_);
    // The engine choice is applied from the callback, so not until the form has kept the server.
    save_ = new OrangeButton(QStringLiteral("Guardar"),
                             [this] { form_->save([this] { fireAndForget(c_.applyEngineChoice()); }); });
    OrangeButton::addLinedUp(*column, save_, Qt::AlignLeft);
    body()->addWidget(formBox_);
    showChoice();
    connect(&c_, &QuibController::ownServerStatusChanged, this, [this] { refresh(); });
}

void EngineSection::choose(bool ownServer)
{
    wantsServer_ = ownServer;
    // Back to this computer at once; the server only once its form is saved.
    if (!ownServer && c_.settings.useOwnServer) {
        write([&] { c_.settings.useOwnServer = false; });
        fireAndForget(c_.applyEngineChoice());
    }
    showChoice();
}

void EngineSection::showChoice()
{
    // The outlined pill is the alternative: with wantsServer_ true, here_ is outlined, server_ is
    // filled and the form is visible.
    here_->setOutlined(wantsServer_);
    server_->setOutlined(!wantsServer_);
    formBox_->setVisible(wantsServer_);
}

// Leaves wantsServer_ as it is instead of reading the setting again, so a status change does not
// close a form that is open but not saved yet.
void EngineSection::refresh()
{
    showChoice();
    // What went wrong with the server in use, as the bubble told it.
    if (c_.settings.useOwnServer && c_.ownServerStatus != shownFailure_) {
        // Remembered so that later refreshes with the same status leave the form's status line
        // alone; a status that becomes empty counts as a change too and clears it.
        shownFailure_ = c_.ownServerStatus;
        form_->showFailure(shownFailure_);
    }
}

} // namespace quib
