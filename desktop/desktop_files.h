#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// The XDG desktop files of the installed applications, read the same way by the app (to launch
// an application by name) and by the host (to name the application of a window).
namespace quib::desktop {

// $XDG_DATA_HOME (default ~/.local/share), then each folder of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share), as the environment names them now.
QStringList dataDirs();

// "applications/" below each of `dataDirs`, in the same order.
QStringList applicationDirs(const QStringList& dataDirs = desktop::dataDirs());

struct DesktopFile {
    QString id;    // the path below applications/ with "/" turned into "-", without ".desktop"
    QString path;
};

// Every readable *.desktop file below `applicationDirs`. A file found earlier hides a later one
// with the same id, as the desktop itself does; within a folder they come sorted by path, so
// every run gives the same answer. Missing or unreadable folders are skipped.
std::vector<DesktopFile> desktopFiles(const QStringList& applicationDirs);

// The keys of the file's [Desktop Entry] group with their values unescaped ("\s", "\n", "\t",
// "\r", "\\"); empty when the file cannot be read.
QHash<QString, QString> readMainGroup(const QString& path);

} // namespace quib::desktop
