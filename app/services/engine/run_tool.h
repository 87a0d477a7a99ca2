#pragma once

#include "app/services/errors.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace quib {

// Runs a command-line tool (an unpacker) to its end without blocking the event loop; its
// standard output is discarded. Throws QuibError with the system's text when it cannot start,
// and with `failurePrefix` + its error output, of the kind `failure`, when it fails.
QCoro::Task<> runTool(QString program, QStringList arguments, QString failurePrefix, Failure failure);

} // namespace quib
