// A process of its own for what tests must be able to kill:
//   engine_child serve <app-support-dir> <server-program>
//       starts the engine's server on a tiny model, prints "ready <port>", then waits forever
//   engine_child download <url> <destination> <expected-size>
//       downloads; exit status 0 on success, 3 on failure (its text form on standard error)
#include "app/services/engine/downloader.h"
#include "app/services/engine/engine.h"
#include "app/services/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

// Every folder hangs off the directory given on the command line, so the test that starts this
// process decides where its files go.
class FixedPaths final : public quib::Paths {
public:
    explicit FixedPaths(QString dir) : dir_(std::move(dir)) {}
    QString appSupportDir() const override { return dir_; }
    QString cacheDir() const override { return dir_ + QStringLiteral("/cache"); }
    QString tempDir() const override { return cacheDir(); }
    QString autostartDir() const override { return dir_ + QStringLiteral("/autostart"); }

private:
    QString dir_;
};

QCoro::Task<> serve(quib::Engine& engine)
{
    // The size of 16 has to equal the number of bytes written below, since a model counts as
    // installed at its exact size.
    const quib::ModelSpec model{QStringLiteral("tiny"), QStringLiteral("Tiny"), QString(),
                                QStringLiteral("/tiny.gguf"), QStringLiteral("tiny.gguf"), 16, 1.0};
    QDir().mkpath(engine.baseDir() + QStringLiteral("/models"));
    QFile file(engine.modelFile(model));
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(16, 'm'));
    // Closed before the start so that the bytes are on disk when the server opens the file.
    file.close();
    co_await engine.start(model);
    // The port has a value here because a failed start throws and skips this line.
    std::printf("ready %d\n", *engine.port());
    // Standard output to a pipe is fully buffered, and this process then waits forever: without
    // the flush the reader would never see the line.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto clock = quib::makeSystemClock();
    int status = 0;
    auto fail = [&](const std::exception& error) {
        std::fprintf(stderr, "%s\n", quib::textFormOf(error).toUtf8().constData());
        status = 3;
        QCoreApplication::exit(status);
    };

    if (args.size() == 4 && args[1] == QStringLiteral("serve")) {
        FixedPaths paths(args[2]);
        quib::Endpoints endpoints;
        quib::EngineSetup setup;
        setup.systemServers = {args[3]};
        quib::Engine engine(*clock, paths, endpoints, setup);
        // Run from inside the event loop, because QCoreApplication::exit does nothing before
        // exec() and an immediate failure would then hang.
        QTimer::singleShot(0, [&] {
            // Engine and handler are parameters, not captures: the lambda object is gone after the
            // first suspension, while parameters live in the coroutine's frame.
            [](quib::Engine& e, auto onError) -> QCoro::Task<> {
                try {
                    co_await serve(e);
                } catch (const std::exception& error) {
                    onError(error);
                }
            }(engine, fail);
        });
        // After a successful start nothing calls exit, so this returns only on failure.
        app.exec();
        return status;
    }
    if (args.size() == 5 && args[1] == QStringLiteral("download")) {
        QTimer::singleShot(0, [&] {
            [](quib::Clock& c, QStringList a, auto onError) -> QCoro::Task<> {
                try {
                    co_await quib::downloadFile(c, a[2], a[3], nullptr, {}, a[4].toLongLong());
                    QCoreApplication::exit(0);
                } catch (const std::exception& error) {
                    onError(error);
                }
            }(*clock, args, fail);
        });
        app.exec();
        return status;
    }
    std::fprintf(stderr, "usage: engine_child serve DIR SERVER | download URL DEST SIZE\n");
    return 2;
}
