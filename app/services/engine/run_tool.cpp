/*
 * Runs an external program as a child process and suspends the caller until it exits, giving its
 * output or throwing.
 */
#include "app/services/engine/run_tool.h"

#include "app/services/errors.h"

#include <QProcess>

#include <QCoroSignal>

namespace quib {

QCoro::Task<QString> runTool(QString program, QStringList arguments, QString failurePrefix, Failure failure)
{
    QProcess tool;
    tool.setProgram(program);
    tool.setArguments(arguments);
    tool.start();
    if (!tool.waitForStarted())
        throw QuibError(tool.errorString());
    // The tool may already have ended during waitForStarted; its finished signal would not come
    // again and the wait would never end.
    if (tool.state() != QProcess::NotRunning)
        co_await qCoro(&tool, &QProcess::finished);
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        throw QuibError(failurePrefix + QString::fromUtf8(tool.readAllStandardError()), failure);
    co_return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace quib
