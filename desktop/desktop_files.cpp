/*
 * Finds desktop files and reads their main group. dataDirs gives the base folders, applicationDirs
 * turns them into search folders, and desktopFiles lists the files below them; readMainGroup
 * parses one such path. The order of the folders matters all the way through, because the first
 * file with an id wins.
 */
#include "desktop/desktop_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>

namespace quib::desktop {

namespace {

QString unescape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept.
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
        // Covers the escaped backslash; for other characters only the backslash is dropped.
        default: out += next; break;
        }
    }
    return out;
}

} // namespace

QStringList dataDirs()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // A variable set to an empty string counts as unset.
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    return QStringList{home} + system.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QStringList applicationDirs(const QStringList& dataDirs)
{
    QStringList dirs;
    for (const QString& dir : dataDirs)
        dirs << QDir(dir).filePath(QStringLiteral("applications"));
    return dirs;
}

std::vector<DesktopFile> desktopFiles(const QStringList& applicationDirs)
{
    std::vector<DesktopFile> files;
    QSet<QString> seenIds;
    for (const QString& dir : applicationDirs) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths << it.next();
        // QDirIterator promises no order. Sorting also settles clashes within one folder:
        // a-b.desktop and a/b.desktop share the id a-b, and the first sorts ahead.
        paths.sort();
        for (const QString& path : paths) {
            QString id = QDir(dir).relativeFilePath(path);
            id.chop(qsizetype(qstrlen(".desktop")));
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seenIds.contains(id))
                continue;
            seenIds.insert(id);
            files.push_back({id, path});
        }
    }
    return files;
}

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
                break;  // the main group is over
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Splits at the first "=", so Exec=env A=1 app keeps "env A=1 app". Trimming comes before
        // unescaping, so a space written as \s at either end survives. A repeated key keeps its
        // last value.
        if (inMain && equals > 0)
            keys.insert(line.left(equals).trimmed(), unescape(line.mid(equals + 1).trimmed()));
    }
    return keys;
}

} // namespace quib::desktop
