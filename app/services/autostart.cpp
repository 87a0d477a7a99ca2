/*
 * Switches starting at login on and off by writing or removing one desktop entry, and reads that
 * entry back to tell the state. setEnabled() puts the program path through execValue(), which
 * escapes it in two layers, first for the command line and then for the file format. Only the
 * folder is kept in memory, so a change made to the file from outside shows at the next enabled()
 * call.
 */
#include "app/services/autostart.h"

#include "desktop/desktop_files.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace quib {

namespace {
const QString kEntryName = QStringLiteral("velmora-quib.desktop");
} // namespace

Autostart::Autostart(QString folder) : folder_(std::move(folder)) {}

QString Autostart::entryPath() const
{
    return folder_ + QLatin1Char('/') + kEntryName;
}

bool Autostart::enabled() const
{
    const auto entry = desktop::readMainGroup(entryPath());
    return !entry.isEmpty() && entry.value(QStringLiteral("Hidden")).compare(QLatin1String("true"), Qt::CaseInsensitive) != 0;
}

bool Autostart::setEnabled(bool on, const QString& program) const
{
    // With no entry there is nothing to remove, and that counts as success.
    if (!on)
        return !QFile::exists(entryPath()) || QFile::remove(entryPath());
    if (!QDir().mkpath(folder_))
        return false;
    // QSaveFile writes to a temporary file and replaces the entry only in commit(), which also
    // reports an earlier failed write; until then an existing entry stays whole.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString entry = QStringLiteral(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Velmora Quib\n"
        "Comment=Quib vive en tu pantalla: háblale o escríbele y te ayuda\n"
        "Exec=%1\n"
        "Icon=velmora-quib\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n").arg(execValue(program));
    file.write(entry.toUtf8());
    return file.commit();
}

QString Autostart::execValue(const QString& program)
{
    static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString value = program;
    value.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // A path without reserved characters stays unquoted. /opt/a$b becomes "/opt/a\$b" here and
    // "/opt/a\\$b" after the doubling below.
    if (std::any_of(value.begin(), value.end(), [](QChar c) { return kReserved.contains(c); })) {
        QString quoted;
        for (const QChar c : value) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        value = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // The key's value is itself a string with escapes: backslashes double once more and control
    // characters become their escapes, so the entry stays one line.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // These come after the doubling of backslashes, which would otherwise double the ones added
    // here too.
    value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    value.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    value.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return value;
}

} // namespace quib
