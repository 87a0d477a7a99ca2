#include "host/x11/desktop_entries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

namespace quib {

namespace {

QString unescape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        default: out += next; break;
        }
    }
    return out;
}

// The keys of the [Desktop Entry] group.
QHash<QString, QString> readMainGroup(const QString& path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (inMain)
                break;
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (inMain && equals > 0)
            keys.insert(line.left(equals).trimmed(), unescape(line.mid(equals + 1).trimmed()));
    }
    return keys;
}

QString localizedName(const QHash<QString, QString>& keys)
{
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
    : dataDirs_(dataDirs.isEmpty() ? xdgDataDirs() : std::move(dataDirs))
{
}

QStringList DesktopEntries::xdgDataDirs()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    QStringList dirs{home};
    dirs += system.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return dirs;
}

QStringList DesktopEntries::applicationDirs() const
{
    QStringList dirs;
    for (const QString& dir : dataDirs_)
        dirs.push_back(QDir(dir).filePath(QStringLiteral("applications")));
    return dirs;
}

void DesktopEntries::refreshIfChanged()
{
    bool changed = !scanned_;
    for (auto it = scannedDirs_.cbegin(); !changed && it != scannedDirs_.cend(); ++it)
        changed = QFileInfo(it.key()).lastModified() != it.value();
    for (const QString& dir : applicationDirs()) {
        if (changed)
            break;
        changed = QFileInfo::exists(dir) != scannedDirs_.contains(dir);
    }
    if (changed)
        scan();
}

void DesktopEntries::scan()
{
    entries_.clear();
    scannedDirs_.clear();
    QSet<QString> seenIds;
    for (const QString& base : applicationDirs()) {
        if (!QFileInfo(base).isDir())
            continue;
        const QDir baseDir(base);
        scannedDirs_.insert(base, QFileInfo(base).lastModified());
        QDirIterator dirs(base, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (dirs.hasNext()) {
            const QString dir = dirs.next();
            scannedDirs_.insert(dir, QFileInfo(dir).lastModified());
        }
        QDirIterator files(base, {QStringLiteral("*.desktop")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QString id = baseDir.relativeFilePath(path);
            id.chop(int(qstrlen(".desktop")));
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seenIds.contains(id))
                continue;
            seenIds.insert(id);
            const auto keys = readMainGroup(path);
            if (keys.value(QStringLiteral("Hidden")) == QLatin1String("true"))
                continue;
            const QString name = localizedName(keys);
            if (name.isEmpty())
                continue;
            entries_.push_back({id.toLower(), keys.value(QStringLiteral("StartupWMClass")).toLower(), name});
        }
    }
    scanned_ = true;
}

std::optional<QString> DesktopEntries::nameForWindowClass(const QString& wmClass,
                                                          const QString& wmInstance)
{
    refreshIfChanged();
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
