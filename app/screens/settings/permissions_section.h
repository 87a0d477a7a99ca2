#pragma once

#include "app/screens/settings/settings_section.h"

namespace quib {

class PermissionsList;

// "Permisos del sistema": the live permissions list.
class PermissionsSection : public SettingsSection {
    Q_OBJECT

public:
    explicit PermissionsSection(QuibController& controller);
    PermissionsList* list() const { return list_; }

private:
    PermissionsList* list_;
};

} // namespace quib
