/*
 * Finds an application's display name from its window class by searching the installed desktop
 * entries. The entries are held in memory, and every lookup first compares folder times with those
 * noted at the last scan, reading everything again when one differs. A match on StartupWMClass is
 * tried over all entries before one on the file id.
 */
#include "host/x11/desktop_entries.h"

#include "desktop/desktop_files.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>

namespace quib {

namespace {

QString localizedName(const QHash<QString, QString>& keys)
{
    // For es_ES the order is Name[es_ES], Name[es], then plain Name; an empty translation is
    // passed over like a missing one.
    const QString locale = QLocale::system().name();   // e.g. "es_ES"
    const QString language = locale.section(QLatin1Char('_'), 0, 0);
    for (const QString& key : {QStringLiteral("Name[%1]").arg(locale),
                               QStringLiteral("Name[%1]").arg(language)}) {
        if (const QString value = keys.value(key); !value.isEmpty())
            return value;
    }
    return keys.value(QStringLiteral("Name"));
}

} // namespace

DesktopEntries::DesktopEntries(QStringList dataDirs)
    : applicationDirs_(desktop::applicationDirs(dataDirs.isEmpty() ? desktop::dataDirs() : dataDirs))
{
}

void DesktopEntries::refreshIfChanged()
{
    bool changed = !scanned_;
    // A folder deleted since the scan has no valid time, so it differs from the noted one and
    // counts as changed.
    for (auto it = scannedDirs_.cbegin(); !changed && it != scannedDirs_.cend(); ++it)
        changed = QFileInfo(it.key()).lastModified() != it.value();
    for (const QString& dir : applicationDirs_) {
        if (changed)
            break;
        // Catches a base folder that was absent at the last scan, and so has no noted time, but
        // exists now.
        changed = QFileInfo::exists(dir) != scannedDirs_.contains(dir);
    }
    if (changed)
        scan();
}

void DesktopEntries::scan()
{
    entries_.clear();
    scannedDirs_.clear();
    // Every folder's time, so that a file added, removed or renamed anywhere is noticed.
    for (const QString& base : applicationDirs_) {
        if (!QFileInfo(base).isDir())
            continue;
        // Times are noted before the files are read, so a file added during the reading leaves a
        // newer folder time and the next lookup scans again.
        scannedDirs_.insert(base, QFileInfo(base).lastModified());
        QDirIterator dirs(base, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (dirs.hasNext()) {
            const QString dir = dirs.next();
            scannedDirs_.insert(dir, QFileInfo(dir).lastModified());
        }
    }
    for (const desktop::DesktopFile& file : desktop::desktopFiles(applicationDirs_)) {
        const auto keys = desktop::readMainGroup(file.path);
        if (keys.value(QStringLiteral("Hidden")) == QLatin1String("true"))
            continue;
        const QString name = localizedName(keys);
        if (name.isEmpty())
            continue;
        // Id and class are kept in lower case because lookups lower their input too. The order of
        // the files is kept, and the first match wins.
        entries_.push_back({file.id.toLower(), keys.value(QStringLiteral("StartupWMClass")).toLower(), name});
    }
    // Set even when nothing was found, so a system without entries is not scanned at every lookup.
    scanned_ = true;
}

std::optional<QString> DesktopEntries::nameForWindowClass(const QString& wmClass,
                                                          const QString& wmInstance)
{
    refreshIfChanged();
    // Class "Firefox" with instance "Navigator" gives "firefox" and "navigator", either of which
    // may match. Empty values are left out, and with none left there is no match.
    QStringList wanted;
    for (const QString& value : {wmClass, wmInstance}) {
        if (!value.isEmpty())
            wanted.push_back(value.toLower());
    }
    if (wanted.isEmpty())
        return std::nullopt;
    // An entry that names its window class is a surer match than one whose file is named alike.
    for (const Entry& entry : entries_) {
        if (!entry.startupWmClass.isEmpty() && wanted.contains(entry.startupWmClass))
            return entry.name;
    }
    for (const Entry& entry : entries_) {
        if (wanted.contains(entry.id))
            return entry.name;
    }
    return std::nullopt;
}

} // namespace quib
