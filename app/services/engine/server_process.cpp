#include "app/services/engine/server_process.h"

#include "app/services/errors.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <coroutine>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quib {

namespace {

// Every descriptor above the standard three closes when the server's program starts. At the
// moment of the fork another thread may hold one without close-on-exec (the speech service's
// spawn does, for the pipe it waits on); the server would keep it open as long as it runs, and
// the spawn would wait that long. Async-signal-safe.
void closeInheritedOnExec()
{
#ifdef CLOSE_RANGE_CLOEXEC
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    rlimit limit{};
    rlim_t top = 1 << 16;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
        top = std::min(limit.rlim_cur, top);
    for (int fd = 3; rlim_t(fd) < top; ++fd)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Resumes when the process exits or the clock's limit runs out, whichever comes first.
class ExitWait {
public:
    ExitWait(QProcess& process, const bool& exited, Clock& clock, Millis limit)
        : process_(process), exited_(exited), clock_(clock), limit_(limit)
    {
    }
    bool await_ready() const { return exited_; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        auto state = state_;
        state->waiter = waiter;
        state->connection = QObject::connect(&process_, &QProcess::finished, &process_,
                                             [state] { resume(state); });
        // Resuming from inside the timer's own callback would destroy the timer there.
        QPointer<QProcess> process(&process_);
        timer_ = clock_.singleShot(limit_, [state, process] {
            if (process)
                QMetaObject::invokeMethod(process, [state] { resume(state); },
                                          Qt::QueuedConnection);
        });
    }
    bool await_resume()
    {
        QObject::disconnect(state_->connection);
        timer_.reset();
        return exited_;
    }

private:
    struct State {
        std::coroutine_handle<> waiter;
        QMetaObject::Connection connection;
        bool resumed = false;
    };
    static void resume(const std::shared_ptr<State>& state)
    {
        if (state->resumed)
            return;
        state->resumed = true;
        QObject::disconnect(state->connection);
        state->waiter.resume();
    }

    QProcess& process_;
    const bool& exited_;
    Clock& clock_;
    Millis limit_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::unique_ptr<TimerHandle> timer_;
};

} // namespace

ServerProcess::ServerProcess(const QString& program, const QStringList& arguments,
                             const QProcessEnvironment& extraEnvironment)
{
    if (!extraEnvironment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(extraEnvironment);
        process_.setProcessEnvironment(environment);
    }
    process_.setProgram(program);
    process_.setArguments(arguments);
    process_.setStandardOutputFile(QProcess::nullDevice());
    const pid_t parent = ::getpid();
    process_.setChildProcessModifier([parent] {
        // Runs in the child between fork and exec: only async-signal-safe calls.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        closeInheritedOnExec();
    });
    QObject::connect(&process_, &QProcess::readyReadStandardError, &process_, [this] {
        const QString piece = decoder_.decode(process_.readAllStandardError());
        if (errorOutput_.size() < kErrorOutputChars)
            errorOutput_ += piece;
    });
    QObject::connect(&process_, &QProcess::finished, &process_, [this] {
        exited_ = true;
        // Queued, and not on the QProcess emitting: the callback may destroy this object.
        if (onExit_ && QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), onExit_, Qt::QueuedConnection);
    });
    process_.start();
    if (!process_.waitForStarted())
        throw QuibError(process_.errorString());
    pid_ = process_.processId();
}

ServerProcess::~ServerProcess()
{
    shutdown();
}

void ServerProcess::shutdown()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(1000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool ServerProcess::succeeded() const
{
    return exited_ && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

void ServerProcess::terminate()
{
    process_.terminate();
}

void ServerProcess::kill()
{
    process_.kill();
}

QCoro::Task<bool> ServerProcess::waitForExit(Clock& clock, Millis limit)
{
    co_return co_await ExitWait(process_, exited_, clock, limit);
}

} // namespace quib
