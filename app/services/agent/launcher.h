#pragma once

#include "app/platform/clock.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace quib {

// Opens things for the user through the desktop: addresses and files with `xdg-open`,
// applications through their desktop entry with `gio launch`. Programs are found on PATH and
// started with an argument list, never through a shell.
class Launcher {
public:
    // How long a launcher is watched. Some desktops run the handler in the foreground (the
    // browser stays xdg-open's child until it is closed): still running by then means started.
    static constexpr Millis kStartCheck{2000};

    // Starts `program` with `arguments`, detached from Quib (its own session; Quib ending does
    // not end it), and gives its exit status when it ended within kStartCheck on `clock` (-1
    // when it crashed), or nothing when it was still running. Throws QuibError when it cannot
    // be started.
    static QCoro::Task<std::optional<int>> runTool(Clock& clock, QString program, QStringList arguments);

    // `xdg-open target`; its exit status is ignored. Throws QuibError when it cannot be started
    // and for a target that would read as an option (leading "-").
    static QCoro::Task<> open(Clock& clock, QString target);

    // Launches the application whose desktop entry matches `name` (DesktopEntries::find).
    // False when there is none or the launcher ends in time with a non-zero status; throws
    // QuibError when `gio` cannot be started.
    static QCoro::Task<bool> openApp(Clock& clock, QString name);

    // Whether a desktop entry matches `name`.
    static bool hasApp(const QString& name);
};

} // namespace quib
