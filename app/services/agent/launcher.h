#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace quib {

// Opens things for the user through the desktop: addresses and files with `xdg-open`,
// applications through their desktop entry with `gio launch`. Programs are found on PATH and
// started with an argument list, never through a shell.
class Launcher {
public:
    // Runs `program` with `arguments` to its end and gives its exit status (-1 when it
    // crashed). Throws QuibError when it cannot be started.
    static QCoro::Task<int> runTool(QString program, QStringList arguments);

    // `xdg-open target`; its exit status is ignored. Throws QuibError when it cannot be started
    // and for a target that would read as an option (leading "-").
    static QCoro::Task<> open(QString target);

    // Launches the application whose desktop entry matches `name` (DesktopEntries::find).
    // False when there is none or the launcher ends with a non-zero status; throws QuibError
    // when `gio` cannot be started.
    static QCoro::Task<bool> openApp(QString name);

    // Whether a desktop entry matches `name`.
    static bool hasApp(const QString& name);
};

} // namespace quib
