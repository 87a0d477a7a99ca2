#pragma once

#include "app/screens/settings/settings_section.h"

#include <QPointer>

namespace quib {

class ConfirmDialog;

// "Zona delicada": resetting the app (after a question shown over `page`) and quitting it.
class DangerSection : public SettingsSection {
    Q_OBJECT

public:
    DangerSection(QuibController& controller, QWidget* page);

    // Asks before wiping everything; a second call while the question is open does nothing.
    void confirmReset();
    ConfirmDialog* resetDialog() const;

private:
    QWidget* page_;
    QPointer<ConfirmDialog> resetDialog_;
};

} // namespace quib
