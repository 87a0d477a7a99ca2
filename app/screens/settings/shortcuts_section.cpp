#include "app/screens/settings/shortcuts_section.h"

#include "app/screens/settings/settings_rows.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quib {

ShortcutsSection::ShortcutsSection(QuibController& controller)
    : SettingsSection(QStringLiteral("Atajos"), controller)
{
    body()->addWidget(settings_rows::textLabel(QStringLiteral("⌘⇧O   Despertarme / empezar a escuchar\n"
                                                              "⌥⌘O   Encender o apagar a Quib del todo"),
                                               14, 500));
}

} // namespace quib
