#pragma once

#include "host/a11y/atspi_bus.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace quib {

// The window the accessibility tree says is active, of an application other than this one.
struct AccessibleFrontWindow {
    AccessibleRef window;
    QString application; // the application's name on the bus (its program name, mostly)
    QString title;       // the window's name
    qint64 pid = 0;      // 0 when the bus daemon does not tell
};

// Asks every application on the bus, side by side, for its windows' states. Nothing when there
// is no bus, no other application's window is active, or none answered in time (the bus's
// limit per call). Main thread only.
QCoro::Task<std::optional<AccessibleFrontWindow>> findAccessibleFrontWindow(AtspiBus& bus);

} // namespace quib
