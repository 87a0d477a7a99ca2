#pragma once

#include "app/platform/clock.h"

#include <QCoroTask>
#include <QProcess>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <functional>

namespace quib {

// One running inference server: its standard output is discarded, the start of its error
// output kept (up to about 4000 characters) for the message of an early exit. The process is
// bound to ours: it gets SIGKILL if the app dies without stopping it.
class ServerProcess {
public:
    static constexpr qsizetype kErrorOutputChars = 4000;

    // Starts `program` with `arguments` and the app's environment plus `extraEnvironment`;
    // throws QuibError with the system's text when it cannot.
    ServerProcess(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& extraEnvironment = {});
    // Shuts a process that is still running down (see shutdown).
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool exited() const { return exited_; }
    // The process exited by itself with status 0.
    bool succeeded() const;
    qint64 pid() const { return pid_; }
    const QString& errorOutput() const { return errorOutput_; }

    void terminate();
    void kill();
    // Blocking: SIGTERM, up to 1 s for the exit, then SIGKILL; returns once it is reaped.
    void shutdown();
    // Called once, later from the event loop, when the process exits (also after this object is
    // gone: the callback checks what it needs).
    void onExit(std::function<void()> callback) { onExit_ = std::move(callback); }
    // Completes when the process has exited (true) or `limit` has passed on `clock` (false).
    QCoro::Task<bool> waitForExit(Clock& clock, Millis limit);

private:
    QProcess process_;
    QStringDecoder decoder_{QStringDecoder::Utf8};
    QString errorOutput_;
    qint64 pid_ = 0;
    bool exited_ = false;
    std::function<void()> onExit_;
};

} // namespace quib
