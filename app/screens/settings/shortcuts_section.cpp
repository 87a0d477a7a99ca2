#include "app/screens/settings/shortcuts_section.h"

#include "app/screens/settings/settings_rows.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quib {

ShortcutsSection::ShortcutsSection(QuibController& controller)
    : SettingsSection(QStringLiteral("Atajos"), controller)
{
    body()->addWidget(settings_rows::textLabel(QStringLiteral("Super+Mayús+O   Despertarme / empezar a escuchar\n"
                                                              "Super+Alt+O   Encender o apagar a Quib del todo"),
                                               14, 500));
    // Where those keys cannot be taken (Wayland desktops), the desktop's own shortcuts can run these.
    body()->addWidget(settings_rows::textLabel(
        QStringLiteral("También puedes asignar tus propias teclas en los atajos de tu escritorio a "
                       "«velmora-quib --wake» y «velmora-quib --toggle»."),
        12.5, 400, true));
}

} // namespace quib
