#pragma once

#include "app/screens/settings/settings_section.h"

namespace quib {

// "Legal y privacidad": buttons that open the product site's legal pages.
class LegalSection : public SettingsSection {
    Q_OBJECT

public:
    explicit LegalSection(QuibController& controller);
};

} // namespace quib
