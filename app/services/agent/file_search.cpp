#include "app/services/agent/file_search.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <coroutine>
#include <deque>
#include <memory>

namespace quib {

namespace {

// co_await-able end of a worker thread. It listens before the thread starts and hears the end
// on the event loop, so an end that comes first is not missed.
class ThreadEnd {
public:
    explicit ThreadEnd(QThread& thread) : state_(std::make_shared<State>())
    {
        State* state = state_.get();
        QObject::connect(&thread, &QThread::finished, &state->receiver, [state] {
            state->ended = true;
            if (state->waiter)
                std::exchange(state->waiter, nullptr).resume();
        }, Qt::QueuedConnection);
    }
    bool await_ready() const { return state_->ended; }
    void await_suspend(std::coroutine_handle<> waiter) { state_->waiter = waiter; }
    void await_resume() const {}

private:
    struct State {
        QObject receiver;   // the connection ends with it
        bool ended = false;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> state_;
};

} // namespace

QString FileSearch::resolved(const QString& path)
{
    QString existing = QFileInfo(path).absoluteFilePath();
    QStringList rest;
    // A link that leads nowhere still says where it would go: it is not a plain name to keep.
    while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink()) {
        const QFileInfo info(existing);
        if (info.fileName().isEmpty())
            break;
        rest.prepend(info.fileName());
        existing = info.absolutePath();
    }
    QString real = QFileInfo(existing).canonicalFilePath();
    if (real.isEmpty())
        real = QFileInfo(existing).symLinkTarget();  // a dangling link: where it points
    if (real.isEmpty())
        return {};
    for (const QString& piece : rest)
        real += (real.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + piece;
    return real;
}

bool FileSearch::isWithin(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString below = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path == folder || path.startsWith(below);
}

QStringList FileSearch::walk(const QString& folder, const QString& name, int limit)
{
    QStringList found;
    if (name.isEmpty() || limit <= 0 || !QFileInfo(folder).isDir())
        return found;
    const QString realFolder = resolved(folder);

    // Breadth first: what sits near the top of the folder is more likely what the user means.
    std::deque<QString> pending{folder};
    while (!pending.empty()) {
        const QString dir = pending.front();
        pending.pop_front();
        const QFileInfoList entries = QDir(dir).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
        const QString prefix = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
        for (const QFileInfo& entry : entries) {
            const QString path = prefix + entry.fileName();
            // A link may lead out of the folder: what lies there is not the user's to hand out.
            if (entry.isSymLink() && !isWithin(resolved(path), realFolder))
                continue;
            if (entry.fileName().contains(name, Qt::CaseInsensitive)) {
                found << path;
                if (found.size() >= limit)
                    return found;
            }
            if (entry.isDir() && !entry.isSymLink())
                pending.push_back(path);
        }
    }
    return found;
}

QCoro::Task<QStringList> FileSearch::find(QString folder, QString name, int limit)
{
    auto result = std::make_shared<QStringList>();
    std::unique_ptr<QThread> worker(QThread::create([result, folder, name, limit] {
        *result = walk(folder, name, limit);
    }));
    ThreadEnd end(*worker);
    worker->start();
    co_await end;
    worker->wait();
    co_return *result;
}

} // namespace quib
