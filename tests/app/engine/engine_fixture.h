#pragma once

#include "app/services/catalog.h"
#include "app/services/endpoints.h"
#include "app/services/engine/engine.h"
#include "tests/app/engine/async_helpers.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/temp_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <map>

namespace quib::test {

// Built beside the tests (see this folder's CMakeLists.txt).
inline QString standinServer() { return QStringLiteral(QUIB_STANDIN_SERVER); }
inline QString standinArchive() { return QStringLiteral(QUIB_STANDIN_ARCHIVE); }

// A model small enough to write: the stand-in only needs its file to exist.
inline ModelSpec tinyModel()
{
    return ModelSpec{QStringLiteral("tiny"), QStringLiteral("Tiny"), QString(),
                     QStringLiteral("/owner/repo/resolve/main/tiny.gguf"),
                     QStringLiteral("tiny.gguf"), 16, 1.0};
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// A shell script at `path` running `body`, executable by its owner and readable by all.
inline void writeProgram(const QString& path, const QByteArray& body)
{
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// True while `pid` is a live (not zombie) process.
inline bool processAlive(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

// The stand-in's scripted behaviour, through the environment that a started server inherits.
// Everything set here is removed again when the object goes.
class StandinEnv {
public:
    explicit StandinEnv(const QString& dir) : dir_(dir)
    {
        set("QUIB_STANDIN_PIDFILE", pidFile());
        set("QUIB_STANDIN_ARGS_LOG", dir_ + QStringLiteral("/args.log"));
        set("QUIB_STANDIN_HEALTH_LOG", dir_ + QStringLiteral("/health.log"));
        set("QUIB_STANDIN_REQUEST_LOG", dir_ + QStringLiteral("/requests.log"));
    }
    ~StandinEnv()
    {
        for (const auto& name : names_)
            qunsetenv(name.constData());
    }
    void set(const char* name, const QString& value)
    {
        qputenv(name, value.toUtf8());
        names_.push_back(name);
    }
    void unset(const char* name) { qunsetenv(name); }
    void replies(const QByteArray& json)
    {
        writeFile(dir_ + QStringLiteral("/replies.json"), json);
        set("QUIB_STANDIN_REPLIES", dir_ + QStringLiteral("/replies.json"));
    }

    QString pidFile() const { return dir_ + QStringLiteral("/server.pid"); }
    qint64 pid() const { return readFile(pidFile()).trimmed().toLongLong(); }
    QStringList args() const
    {
        QStringList lines = QString::fromUtf8(readFile(dir_ + QStringLiteral("/args.log"))).split('\n');
        lines.removeLast();
        return lines;
    }
    int healthRequests() const
    {
        return int(readFile(dir_ + QStringLiteral("/health.log")).count('\n'));
    }
    QList<QByteArray> requests() const
    {
        QList<QByteArray> lines = readFile(dir_ + QStringLiteral("/requests.log")).split('\n');
        lines.removeLast();
        return lines;
    }

private:
    QString dir_;
    std::vector<QByteArray> names_;
};

// An Engine over temporary folders, a fake clock and loopback endpoints, which finds no
// system-wide server unless a test lists one.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() { endpoints.releaseHost = endpoints.releaseApi = QStringLiteral("http://127.0.0.1:9"); }

    // The engine, made on first use with `setup` (by default: `defaultSetup`).
    Engine& engine(std::optional<EngineSetup> setup = std::nullopt)
    {
        if (!engine_)
            engine_ = std::make_unique<Engine>(clock, paths, endpoints,
                                               setup ? std::move(*setup) : defaultSetup);
        return *engine_;
    }
    static EngineSetup noSystemServers()
    {
        EngineSetup setup;
        setup.systemServers.clear();
        setup.pinnedDigests.clear();
        return setup;
    }
    // The engine with the model file present (the stand-in needs it).
    Engine& engineWithModel()
    {
        Engine& e = engine();
        writeFile(e.modelFile(tinyModel()), QByteArray(16, 'm'));
        return e;
    }

    // Runs a task of the engine to its end with virtual time; the failure's text, "" if none.
    QString run(QCoro::Task<> task)
    {
        auto running = launch(std::move(task));
        EXPECT_TRUE(pumpTimers(clock, [&] { return running->done; })) << "still running";
        return running->failure();
    }
    QString chatFailure(QCoro::Task<QString> task, QString* reply = nullptr)
    {
        QString text;
        const QString failure = run([](QCoro::Task<QString> t, QString* out) -> QCoro::Task<> {
            *out = co_await std::move(t);
        }(std::move(task), &text));
        if (reply)
            *reply = text;
        return failure;
    }

    FakeClock clock;
    TempPaths paths;
    EngineSetup defaultSetup = noSystemServers();
    Endpoints endpoints;
    StandinEnv standin{paths.root()};
    std::unique_ptr<Engine> engine_;
};

} // namespace quib::test
