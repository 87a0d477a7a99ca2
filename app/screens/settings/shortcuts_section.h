#pragma once

#include "app/screens/settings/settings_section.h"

namespace quib {

// "Atajos": the two global hot keys and what they do.
class ShortcutsSection : public SettingsSection {
    Q_OBJECT

public:
    explicit ShortcutsSection(QuibController& controller);
};

} // namespace quib
