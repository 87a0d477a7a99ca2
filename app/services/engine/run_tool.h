#pragma once

#include "app/services/errors.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace quib {

// Runs a command-line tool (an unpacker, a checksum) to its end without blocking the event loop
// and gives its standard output. Throws QuibError with the system's text when it cannot start,
// and with `failurePrefix` + its error output, of the kind `failure`, when it fails.
QCoro::Task<QString> runTool(QString program, QStringList arguments, QString failurePrefix, Failure failure);

} // namespace quib
