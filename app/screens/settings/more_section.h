#pragma once

#include "app/screens/settings/settings_section.h"

namespace quib {

class SwitchRow;

// "Más": opening Quib at login (an XDG autostart entry, see Autostart) and the folder of the log
// where failures leave their detail.
class MoreSection : public SettingsSection {
    Q_OBJECT

public:
    explicit MoreSection(QuibController& controller);
    void refresh() override;

    SwitchRow* autostartRow() const { return autostart_; }

private:
    SwitchRow* autostart_;
};

} // namespace quib
