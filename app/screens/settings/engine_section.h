#pragma once

#include "app/screens/settings/settings_section.h"

#include <QString>

class QWidget;

namespace quib {

class OrangeButton;
class ServerForm;

// "Motor": where the model runs, "En este ordenador" (the engine Quib installs) or "En mi
// servidor" (a server of the user's own, set up in the form below the choice and kept with
// "Guardar").
class EngineSection : public SettingsSection {
    Q_OBJECT

public:
    EngineSection(QuibController& controller, QWidget* page);
    void refresh() override;

    OrangeButton* hereButton() const { return here_; }
    OrangeButton* serverButton() const { return server_; }
    ServerForm* form() const { return form_; }
    QWidget* formBox() const { return formBox_; }
    OrangeButton* saveButton() const { return save_; }

private:
    void choose(bool ownServer);
    void showChoice();

    OrangeButton* here_;
    OrangeButton* server_;
    QWidget* formBox_;
    ServerForm* form_;
    OrangeButton* save_;
    bool wantsServer_;
    QString shownFailure_;
};

} // namespace quib
