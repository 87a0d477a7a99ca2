/*
 * Looks up an installed application by walking the desktop entries of the given folders and
 * returning the path of the first one that matches. Entries are read again on each call, so
 * nothing here can go stale.
 */
#include "app/services/agent/desktop_entries.h"

#include "desktop/desktop_files.h"

namespace quib {

namespace {

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QStringList DesktopEntries::applicationDirs()
{
    return desktop::applicationDirs();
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
    for (const desktop::DesktopFile& file : desktop::desktopFiles(dirs)) {
        const auto keys = desktop::readMainGroup(file.path);
        // These two values are compared exactly, case included, unlike the names below. An entry
        // without a Type is skipped too.
        if (keys.value(QStringLiteral("Type")) != QLatin1String("Application")
            || keys.value(QStringLiteral("Hidden")) == QLatin1String("true"))
            continue;
        bool match = same(file.id, wanted) || same(file.id + QStringLiteral(".desktop"), wanted);
        for (const char* key : {"Name", "Name[es]", "StartupWMClass"}) {
            const QString value = keys.value(QLatin1String(key));
            match = match || (!value.isEmpty() && same(value, wanted));
        }
        // Returning at the first match lets the order of the entries decide between applications
        // that share a name.
        if (match)
            return file.path;
    }
    return std::nullopt;
}

} // namespace quib
