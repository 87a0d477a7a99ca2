#include "app/services/secrets/desktop_secret_store.h"

#include "app/platform/completer.h"
#include "app/platform/with_limit.h"
#include "app/services/secrets/key_file.h"
#include "app/services/secrets/secret_service.h"
#include "log/log_file.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <memory>
#include <thread>

namespace quib {

namespace {

// Runs `work` on a thread of its own and resumes on the UI thread with its result. The thread
// outlives a caller that stopped waiting; its result is then dropped.
template <typename T> QCoro::Task<T> offThread(std::function<T()> work)
{
    auto done = std::make_shared<Completer<T>>();
    std::thread([work = std::move(work), done] {
        T value = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done, value = std::move(value)] { done->complete(value); },
            Qt::QueuedConnection);
    }).detach();
    co_return co_await done->wait();
}

// `work` off the UI thread for at most `limit`: its result, or none when the limit ran out.
// (Named locals, not temporaries, inside co_await: GCC 12 destroys some of those twice.)
template <typename T> QCoro::Task<std::optional<T>> inThread(Clock& clock, std::function<T()> work, Millis limit)
{
    QCoro::Task<T> task = offThread<T>(std::move(work));
    std::optional<T> result = co_await withLimit<T>(clock, std::move(task), limit);
    co_return result;
}

struct Lookup {
    std::optional<QString> key;
    bool failed = false;
    QString detail;
};

struct Outcome {
    bool ok = false;
    QString detail;
};

void logFailure(const QString& what, const QString& detail)
{
    LogFile::write(u"secrets", what + QStringLiteral(": ") + detail);
}

// What the store's calls touch after a wait: shared with every call under way, so a store
// destroyed while a thread still works leaves its calls something valid to finish on.
struct StoreState {
    StoreState(Clock& clock, QString path, SecretService service) : clock(clock), file(std::move(path)), service(service)
    {
    }

    Clock& clock;
    KeyFile file;
    SecretService service;
    bool serviceAnswered = false;
    bool toldNoService = false;
    bool keptInFile = false;
    bool movedFromFileTried = false;
};
using State = std::shared_ptr<StoreState>;

// Asked once a run while it answers; asked again while it does not (it may have started).
QCoro::Task<bool> serviceAnswers(State s)
{
    if (s->serviceAnswered)
        co_return true;
    if (s->service == SecretService::never)
        co_return false;
    std::function<bool()> ask = [] { return secret_service::answers(); };
    const std::optional<bool> answered = co_await inThread(s->clock, std::move(ask), kSecretServiceLimit);
    s->serviceAnswered = answered.value_or(false);
    if (!s->serviceAnswered && !s->toldNoService) {
        s->toldNoService = true;
        LogFile::write(
            u"secrets",
            QStringLiteral("no secret service answered; the key is kept in %1 (mode 0600)").arg(s->file.path()));
    }
    co_return s->serviceAnswered;
}

QCoro::Task<bool> storeInService(State s, QString key)
{
    std::function<Outcome()> store = [key] {
        Outcome o;
        o.ok = secret_service::storeKey(key, o.detail);
        return o;
    };
    const std::optional<Outcome> stored = co_await inThread(s->clock, std::move(store), kSecretCallLimit);
    if (!stored || !stored->ok)
        logFailure(QStringLiteral("the key could not be stored in the secret service"),
                   stored ? stored->detail : QStringLiteral("no answer in time"));
    co_return stored && stored->ok;
}

QCoro::Task<std::optional<QString>> readKeyOf(State s)
{
    if (!co_await serviceAnswers(s)) {
        s->keptInFile = s->file.exists();
        co_return s->file.read();
    }
    std::function<Lookup()> lookup = [] {
        Lookup l;
        l.key = secret_service::lookupKey(l.failed, l.detail);
        return l;
    };
    const std::optional<Lookup> found = co_await inThread(s->clock, std::move(lookup), kSecretCallLimit);
    if (!found || found->failed)
        logFailure(QStringLiteral("the key could not be read from the secret service"),
                   found ? found->detail : QStringLiteral("no answer in time"));
    if (found && found->key)
        co_return found->key;
    // A key kept in the file while no service answered moves into the service now; tried once
    // a run, since storing may make the desktop ask (a new keyring) and the user may say no.
    const std::optional<QString> fromFile = s->file.read();
    if (fromFile && found && !found->failed && !s->movedFromFileTried) {
        s->movedFromFileTried = true;
        if (co_await storeInService(s, *fromFile))
            s->file.remove();
    }
    s->keptInFile = s->file.exists();
    co_return fromFile;
}

QCoro::Task<> eraseKeyOf(State s)
{
    if (!s->file.remove())
        logFailure(QStringLiteral("the key file could not be removed"), s->file.path());
    s->keptInFile = s->file.exists();
    if (!co_await serviceAnswers(s))
        co_return;
    std::function<Outcome()> clear = [] {
        Outcome o;
        o.ok = secret_service::clearKey(o.detail);
        return o;
    };
    const std::optional<Outcome> cleared = co_await inThread(s->clock, std::move(clear), kSecretCallLimit);
    if (!cleared || !cleared->ok)
        logFailure(QStringLiteral("the key could not be erased from the secret service"),
                   cleared ? cleared->detail : QStringLiteral("no answer in time"));
}

QCoro::Task<bool> writeKeyOf(State s, QString key)
{
    key = key.trimmed();
    if (key.isEmpty()) {
        co_await eraseKeyOf(s);
        co_return true;
    }
    if (co_await serviceAnswers(s) && co_await storeInService(s, key)) {
        s->file.remove();
        s->keptInFile = false;
        co_return true;
    }
    // A service that refused (no keyring, its question dismissed) must not leave an older
    // key in place of the new one: the file takes it, and the settings say so.
    const bool written = s->file.write(key);
    if (!written)
        logFailure(QStringLiteral("the key file could not be written"), s->file.path());
    s->keptInFile = s->file.exists();
    co_return written;
}

class DesktopSecretStore final : public SecretStore {
public:
    DesktopSecretStore(Clock& clock, QString folder, SecretService service)
        : state_(std::make_shared<StoreState>(clock, folder + QStringLiteral("/server-key"), service))
    {
    }

    QCoro::Task<std::optional<QString>> readKey() override { return readKeyOf(state_); }
    QCoro::Task<bool> writeKey(QString key) override { return writeKeyOf(state_, std::move(key)); }
    QCoro::Task<> eraseKey() override { return eraseKeyOf(state_); }
    bool keptInFile() const override { return state_->keptInFile; }

private:
    State state_;
};

} // namespace

std::unique_ptr<SecretStore> makeDesktopSecretStore(Clock& clock, QString folder, SecretService service)
{
    return std::make_unique<DesktopSecretStore>(clock, std::move(folder), service);
}

} // namespace quib
