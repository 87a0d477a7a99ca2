#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quib {

// Installed applications as the desktop describes them: the XDG desktop entries under
// "applications/" of $XDG_DATA_HOME and then of each folder of $XDG_DATA_DIRS (defaults
// ~/.local/share and /usr/local/share:/usr/share). An entry found earlier hides a later one
// with the same file id, as the desktop itself does.
class DesktopEntries {
public:
    // The folders searched, in order of precedence, as the environment names them now.
    static QStringList applicationDirs();

    // The path of the first application entry whose Name, Name[es], file id (with or without
    // ".desktop") or StartupWMClass equals `name` ignoring case; nothing when none does, when
    // `name` is blank, or for hidden entries. Unreadable files and folders are skipped.
    static std::optional<QString> find(const QString& name);
    static std::optional<QString> find(const QString& name, const QStringList& dirs);
};

} // namespace quib
