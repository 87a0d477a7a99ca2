#include "app/services/secrets/desktop_secret_store.h"

#include "app/platform/completer.h"
#include "app/platform/with_limit.h"
#include "app/services/secrets/key_file.h"
#include "app/services/secrets/secret_service.h"
#include "log/log_file.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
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

class DesktopSecretStore final : public SecretStore {
public:
    DesktopSecretStore(Clock& clock, QString folder, SecretService service)
        : clock_(clock), file_(folder + QStringLiteral("/server-key")), service_(service)
    {
    }

    QCoro::Task<std::optional<QString>> readKey() override
    {
        if (!co_await serviceAnswers()) {
            keptInFile_ = file_.exists();
            co_return file_.read();
        }
        std::function<Lookup()> lookup = [] {
            Lookup l;
            l.key = secret_service::lookupKey(l.failed, l.detail);
            return l;
        };
        const std::optional<Lookup> found = co_await inThread(clock_, std::move(lookup), kSecretCallLimit);
        if (!found || found->failed)
            logFailure(QStringLiteral("the key could not be read from the secret service"),
                       found ? found->detail : QStringLiteral("no answer in time"));
        if (found && found->key)
            co_return found->key;
        // A key kept in the file while no service answered moves into the service now; tried once
        // a run, since storing may make the desktop ask (a new keyring) and the user may say no.
        const std::optional<QString> fromFile = file_.read();
        if (fromFile && found && !found->failed && !movedFromFileTried_) {
            movedFromFileTried_ = true;
            if (co_await storeInService(*fromFile))
                file_.remove();
        }
        keptInFile_ = file_.exists();
        co_return fromFile;
    }

    QCoro::Task<bool> writeKey(QString key) override
    {
        key = key.trimmed();
        if (key.isEmpty()) {
            co_await eraseKey();
            co_return true;
        }
        if (co_await serviceAnswers() && co_await storeInService(key)) {
            file_.remove();
            keptInFile_ = false;
            co_return true;
        }
        // A service that refused (no keyring, its question dismissed) must not leave an older
        // key in place of the new one: the file takes it, and the settings say so.
        const bool written = file_.write(key);
        if (!written)
            logFailure(QStringLiteral("the key file could not be written"), file_.path());
        keptInFile_ = file_.exists();
        co_return written;
    }

    QCoro::Task<> eraseKey() override
    {
        if (!file_.remove())
            logFailure(QStringLiteral("the key file could not be removed"), file_.path());
        keptInFile_ = file_.exists();
        if (!co_await serviceAnswers())
            co_return;
        std::function<Outcome()> clear = [] {
            Outcome o;
            o.ok = secret_service::clearKey(o.detail);
            return o;
        };
        const std::optional<Outcome> cleared = co_await inThread(clock_, std::move(clear), kSecretCallLimit);
        if (!cleared || !cleared->ok)
            logFailure(QStringLiteral("the key could not be erased from the secret service"),
                       cleared ? cleared->detail : QStringLiteral("no answer in time"));
    }

    bool keptInFile() const override { return keptInFile_; }

private:
    // Asked once a run while it answers; asked again while it does not (it may have started).
    QCoro::Task<bool> serviceAnswers()
    {
        if (serviceAnswered_)
            co_return true;
        if (service_ == SecretService::never)
            co_return false;
        std::function<bool()> ask = [] { return secret_service::answers(); };
        const std::optional<bool> answered = co_await inThread(clock_, std::move(ask), kSecretServiceLimit);
        serviceAnswered_ = answered.value_or(false);
        if (!serviceAnswered_ && !toldNoService_) {
            toldNoService_ = true;
            LogFile::write(
                u"secrets",
                QStringLiteral("no secret service answered; the key is kept in %1 (mode 0600)").arg(file_.path()));
        }
        co_return serviceAnswered_;
    }

    QCoro::Task<bool> storeInService(QString key)
    {
        std::function<Outcome()> store = [key] {
            Outcome o;
            o.ok = secret_service::storeKey(key, o.detail);
            return o;
        };
        const std::optional<Outcome> stored = co_await inThread(clock_, std::move(store), kSecretCallLimit);
        if (!stored || !stored->ok)
            logFailure(QStringLiteral("the key could not be stored in the secret service"),
                       stored ? stored->detail : QStringLiteral("no answer in time"));
        co_return stored && stored->ok;
    }

    Clock& clock_;
    KeyFile file_;
    SecretService service_;
    bool serviceAnswered_ = false;
    bool toldNoService_ = false;
    bool movedFromFileTried_ = false;
    bool keptInFile_ = false;
};

} // namespace

std::unique_ptr<SecretStore> makeDesktopSecretStore(Clock& clock, QString folder, SecretService service)
{
    return std::make_unique<DesktopSecretStore>(clock, std::move(folder), service);
}

} // namespace quib
