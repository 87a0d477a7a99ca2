// A typed turn through the user's own server against the same turn on the local engine. Both are
// the real llama-server on tiny-scripted.gguf on this machine; the own one is started apart with
// a key, as a server elsewhere would run, and reached through its address. Turns alternate
// between the two so a busy moment of the machine falls on both alike; medians count.
#include "app/platform/clock.h"
#include "app/services/agent/agent.h"
#include "app/services/engine/engine.h"
#include "app/services/errors.h"
#include "app/services/settings.h"
#include "bench/support/bench_seams.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QThread>

#include <cstdio>

using namespace quib;
using namespace quib::bench;

namespace {

constexpr int kTurns = 7;
const char* const kRequest = "hola, ¿qué tal estás hoy?";

bool healthy(int port)
{
    QNetworkAccessManager http;
    QNetworkReply* reply = http.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ok = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    reply->deleteLater();
    return ok;
}

double timedTurn(Agent& agent)
{
    agent.clearHistory();
    QElapsedTimer timer;
    timer.start();
    await(agent.handle(QString::fromUtf8(kRequest)));
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = qEnvironmentVariable("QUIB_LLAMA_DIR");
    if (dir.isEmpty() || !QFileInfo(dir + QStringLiteral("/llama-server")).isExecutable()) {
        std::printf("own_server: skipped, no real llama-server (QUIB_LLAMA_DIR names none)\n");
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("LLAMA_ARG_THREADS"))
        qputenv("LLAMA_ARG_THREADS", "2");

    auto clock = makeSystemClock();
    TempPaths paths;
    MemoryPreferences store;
    Settings settings(store);
    settings.load();
    settings.update([&] { settings.name = QStringLiteral("Ana"); });
    QuietController controller;
    QNetworkAccessManager network;

    // The local engine, as the app starts it.
    EngineSetup setup;
    setup.systemServers = {dir + QStringLiteral("/llama-server")};
    Engine local(*clock, paths, settings.endpoints, setup);
    ModelSpec model;
    model.fileName = QStringLiteral("tiny-scripted.gguf");
    QDir().mkpath(QFileInfo(local.modelFile(model)).absolutePath());
    QFile::copy(dir + QStringLiteral("/tiny-scripted.gguf"), local.modelFile(model));

    // The own server: the same program and model, started apart with a key.
    const int port = freeLoopbackPort();
    const QString key = QStringLiteral("bench-key-4711");
    QProcess own;
    own.setStandardOutputFile(QProcess::nullDevice());
    own.setStandardErrorFile(QProcess::nullDevice());
    own.start(dir + QStringLiteral("/llama-server"),
              {QStringLiteral("-m"), dir + QStringLiteral("/tiny-scripted.gguf"), QStringLiteral("--alias"),
               QStringLiteral("tiny"), QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
               QString::number(port), QStringLiteral("-c"), QStringLiteral("4096"), QStringLiteral("--no-webui"),
               QStringLiteral("--parallel"), QStringLiteral("1"), QStringLiteral("--api-key"), key});
    Engine remote(*clock, paths, settings.endpoints, setup);
    int status = 0;
    try {
        QElapsedTimer waited;
        waited.start();
        while (!healthy(port)) {
            if (own.state() == QProcess::NotRunning || waited.elapsed() > 60000)
                throw QuibError(QStringLiteral("the own server did not start"));
            QThread::msleep(100);
        }
        await(local.start(model));
        OwnServer server;
        server.address = QStringLiteral("http://127.0.0.1:%1/v1").arg(port);
        server.model = QStringLiteral("tiny");
        await(remote.useOwnServer(server, key));

        Agent localAgent(local, settings, controller, *clock, network);
        Agent ownAgent(remote, settings, controller, *clock, network);
        // One turn each first: the servers' first request warms what the figure should not hold.
        timedTurn(localAgent);
        timedTurn(ownAgent);
        std::vector<double> localMs, ownMs;
        for (int i = 0; i < kTurns; ++i) {
            localMs.push_back(timedTurn(localAgent));
            ownMs.push_back(timedTurn(ownAgent));
        }
        const double localTurn = median(localMs);
        const double ownTurn = median(ownMs);
        std::printf("turns: %d\n", kTurns);
        std::printf("own_server_turn_ms: %.1f\n", ownTurn);
        std::printf("local_turn_ms: %.1f\n", localTurn);
        std::printf("own_server_vs_local: %.2f\n", localTurn > 0 ? ownTurn / localTurn : -1);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_own_server: %s\n", textFormOf(error).toUtf8().constData());
        status = 1;
    }
    await(local.stop());
    own.terminate();
    if (!own.waitForFinished(3000))
        own.kill();
    own.waitForFinished(3000);
    return status;
}
