/*
 * Offers opening at login and the log folder. The login switch has no value in the settings:
 * refresh() reads its state through Autostart, and a tap writes there first and then refreshes, so
 * the switch shows the result and not the wish.
 */
#include "app/screens/settings/more_section.h"

#include "app/controller/quib_controller.h"
#include "app/platform/paths.h"
#include "app/screens/orange_button.h"
#include "app/screens/settings/settings_rows.h"
#include "app/screens/switch_row.h"
#include "app/services/autostart.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace quib {

MoreSection::MoreSection(QuibController& controller) : SettingsSection(QStringLiteral("Más"), controller)
{
    autostart_ = new SwitchRow(QStringLiteral("Abrir Quib al iniciar sesión"),
                               QStringLiteral("Quib arranca solo cuando entras en tu escritorio"), [this](bool on) {
                                   // The absolute path of the running program is passed, whatever
                                   // directory it was started from.
                                   Autostart(c_.paths().autostartDir())
                                       .setEnabled(on, QCoreApplication::applicationFilePath());
                                   refresh();  // shows what is on disk, also when it could not be written
                               });
    body()->addWidget(autostart_);
    body()->addWidget(settings_rows::textLabel(
        QStringLiteral("Si algo falla, Quib apunta los detalles en un registro."), 12.5, 400, true));
    OrangeButton::addLinedUp(*body(), new OrangeButton(QStringLiteral("Abrir la carpeta del registro"),
                                                       [this] { c_.openLogFolder(); }, true, Icon::folder));
}

void MoreSection::refresh()
{
    // Autostart is built anew for each use and no copy of its state is kept here, so the switch
    // follows what enabled() finds at that moment.
    autostart_->setOn(Autostart(c_.paths().autostartDir()).enabled());
}

} // namespace quib
