#pragma once

#include "app/screens/settings/settings_section.h"

class QLineEdit;

namespace quib {

// "Tú": the user's name, stored trimmed as it is typed.
class YouSection : public SettingsSection {
    Q_OBJECT

public:
    explicit YouSection(QuibController& controller);
    QLineEdit* nameField() const { return name_; }

private:
    QLineEdit* name_;
};

} // namespace quib
