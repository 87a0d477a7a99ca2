#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quib {

// The applications installed as XDG desktop entries (applications/ under $XDG_DATA_HOME, then
// each of $XDG_DATA_DIRS; an earlier folder hides an entry with the same id in a later one).
// The folders are read again when one of them has changed.
class DesktopEntries {
public:
    // `dataDirs` in order of precedence; empty means the XDG folders of the environment.
    explicit DesktopEntries(QStringList dataDirs = {});

    // The name of the application whose StartupWMClass, or else whose file id (without
    // ".desktop"), equals `wmClass` or `wmInstance` ignoring case; localized for the user's
    // language when the entry has a translation. nullopt when no entry matches.
    std::optional<QString> nameForWindowClass(const QString& wmClass, const QString& wmInstance);

private:
    struct Entry {
        QString id;              // file id without ".desktop", lowercase
        QString startupWmClass;  // lowercase
        QString name;
    };

    void refreshIfChanged();
    void scan();

    QStringList applicationDirs_;
    std::vector<Entry> entries_;
    QHash<QString, QDateTime> scannedDirs_;
    bool scanned_ = false;
};

} // namespace quib
