/*
 * Puts a PermissionsList, built on the controller's clock, into the card; refresh() is not
 * overridden, so it does not reach the list.
 */
#include "app/screens/settings/permissions_section.h"

#include "app/controller/quib_controller.h"
#include "app/screens/permissions_list.h"

#include <QVBoxLayout>

namespace quib {

PermissionsSection::PermissionsSection(QuibController& controller)
    : SettingsSection(QStringLiteral("Permisos del sistema"), controller),
      list_(new PermissionsList(controller.clock()))
{
    body()->addWidget(list_);
}

} // namespace quib
