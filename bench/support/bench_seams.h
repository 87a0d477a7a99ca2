#pragma once

#include "app/platform/paths.h"
#include "app/platform/preferences.h"
#include "app/services/agent/agent_controller.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace quib::bench {

// The app's folders inside one temporary directory, removed with the object.
class TempPaths final : public Paths {
public:
    QString appSupportDir() const override { return made("support"); }
    QString cacheDir() const override { return made("cache"); }
    QString tempDir() const override { return cacheDir(); }
    QString autostartDir() const override { return made("autostart"); }

private:
    // Creates the folder on each request; mkpath also succeeds when it already exists.
    QString made(const char* name) const
    {
        const QString path = dir_.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        return path;
    }
    QTemporaryDir dir_;
};

// A preferences store that lives in memory.
class MemoryPreferences final : public Preferences {
public:
    // A key never written gives an invalid QVariant.
    QVariant read(const QString& key) const override { return values_.value(key); }
    bool write(const QString& key, const QVariant& value) override
    {
        values_.insert(key, value);
        return true;
    }
    bool removeAll() override
    {
        values_.clear();
        return true;
    }
    bool flush() override { return true; }

private:
    QMap<QString, QVariant> values_;
};

// A controller that does nothing: speaking and the window are not part of any figure. The
// benchmarks that time speech override what they watch.
class QuietController : public AgentController {
public:
    void setThinking(bool) override {}
    QCoro::Task<> say(QString) override { co_return; }
    // Consent is refused without asking, so code that needs a yes doesn't go on.
    QCoro::Task<Consent> askConsent(QString, QString) override { co_return Consent::no; }
    QCoro::Task<Consent> confirmStep(QString, QString, QString) override { co_return Consent::no; }
    QCoro::Task<bool> showClickTarget(QRectF) override { co_return false; }
    void startTimer(int) override {}
    QCoro::Task<> openSettings() override { co_return; }
    QCoro::Task<> powerOff() override { co_return; }
};

// Runs a task to its end in a local event loop; rethrows its failure.
template <typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    // Everything is passed as a parameter because a coroutine keeps its parameters in its own
    // frame, while captures would die with this temporary lambda. The references stay valid
    // because this function doesn't return before the task ends.
    auto wrapper = [](QCoro::Task<T> t, std::optional<T>& out, std::exception_ptr& failure,
                      QEventLoop& l) -> QCoro::Task<> {
        try {
            out.emplace(co_await std::move(t));
        } catch (...) {
            failure = std::current_exception();
        }
        l.quit();
    }(std::move(task), result, error, loop);
    // A task that never suspends has already finished here. Its quit() came before exec() and had
    // no effect, so entering the loop would wait forever.
    if (!result && !error)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<> task)
{
    // There is no std::optional<void>, so a bool stands in as the result that marks the end.
    auto wrap = [](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    await<bool>(wrap(std::move(task)));
}

// With an even count this takes the upper middle value: 4, 1, 3, 2 gives 3. Needs at least one
// value.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace quib::bench
