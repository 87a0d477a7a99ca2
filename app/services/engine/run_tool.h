#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace quib {

// Runs a command-line tool (an unpacker) to its end without blocking the event loop; its
// standard output is discarded. Throws QuibError with the system's text when it cannot start,
// and with `failurePrefix` + its error output when it fails.
QCoro::Task<> runTool(QString program, QStringList arguments, QString failurePrefix);

} // namespace quib
