#include "app/services/agent/desktop_entries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>

namespace quib {

namespace {

struct Entry {
    bool application = false;
    bool hidden = false;
    QStringList names;   // Name, Name[es], StartupWMClass
};

// Only the main group matters; its values are plain strings here (no lists, no escapes we use).
Entry readEntry(const QString& path)
{
    Entry entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (inMain)
                break;  // the main group is over
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Type"))
            entry.application = value == QLatin1String("Application");
        else if (key == QLatin1String("Hidden"))
            entry.hidden = value == QLatin1String("true");
        else if (key == QLatin1String("Name") || key == QLatin1String("Name[es]")
                 || key == QLatin1String("StartupWMClass"))
            entry.names << value;
    }
    return entry;
}

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QStringList DesktopEntries::applicationDirs()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");

    QStringList dirs{home + QStringLiteral("/applications")};
    for (const QString& dir : system.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs << dir + QStringLiteral("/applications");
    return dirs;
}

std::optional<QString> DesktopEntries::find(const QString& name)
{
    return find(name, applicationDirs());
}

std::optional<QString> DesktopEntries::find(const QString& name, const QStringList& dirs)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    QSet<QString> seenIds;
    for (const QString& dir : dirs) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths << it.next();
        paths.sort();  // the same answer on every run, whatever order the folder lists in
        for (const QString& path : paths) {
            // The file id: the path below applications/ with "/" turned into "-".
            QString id = QDir(dir).relativeFilePath(path);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seenIds.contains(id))
                continue;
            seenIds.insert(id);
            const Entry entry = readEntry(path);
            if (!entry.application || entry.hidden)
                continue;
            const QString bareId = id.chopped(int(qstrlen(".desktop")));
            bool match = same(id, wanted) || same(bareId, wanted);
            for (const QString& n : entry.names)
                match = match || same(n, wanted);
            if (match)
                return path;
        }
    }
    return std::nullopt;
}

} // namespace quib
