/*
 * Looks for GNOME among the colon-separated desktop names, so "ubuntu:GNOME" counts and an unset
 * variable does not.
 */
#include "app/services/gnome_desktop.h"

#include <QString>
#include <QStringList>

namespace quib {

bool isGnomeDesktop()
{
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    return desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

} // namespace quib
