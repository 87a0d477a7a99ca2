/*
 * Gives the sections their shared controller and one way to store a change, through
 * Settings::update(). The controller must outlive them.
 */
#include "app/screens/settings/settings_section.h"

#include "app/controller/quib_controller.h"
#include "app/services/settings.h"

namespace quib {

SettingsSection::SettingsSection(const QString& title, QuibController& controller, QWidget* parent)
    : SectionCard(title, parent), c_(controller)
{
}

void SettingsSection::write(const std::function<void()>& change)
{
    c_.settings.update(change);
}

} // namespace quib
