/*
 * Runs a local llama-server as a child process and points the chat client either at it or at a
 * server of the user's own. start() first calls stop(), then launch() picks a program that runs,
 * spawns it on a free port and polls its health; only a passing check sets port_ and connects
 * client_. When a ready server exits by itself, serverExited() launches the same model again while
 * restarts remain. The coroutines that touch members after a wait mostly hold a weak copy of life_
 * to notice that the Engine was destroyed, and generation_ tells them that a stop came in between.
 */
#include "app/services/engine/engine.h"

#include "app/platform/fire_and_forget.h"
#include "app/services/engine/port_owner.h"
#include "app/services/engine/reply_wait.h"
#include "app/services/engine/server_process.h"
#include "app/services/engine/server_trust.h"
#include "app/services/errors.h"
#include "log/log_file.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTcpServer>

#include <algorithm>

namespace quib {

namespace {

QString firstLines(const QString& text, int count)
{
    // A text with fewer lines is taken whole; "a\nb\nc\nd" with a count of 3 gives "a b c".
    return text.split(QLatin1Char('\n')).mid(0, count).join(QLatin1Char(' '));
}

} // namespace

// The system picks a free port for a listening socket on port 0; it is free again once closed.
int freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw QuibError(probe.errorString());
    // Read before close(): a server that no longer listens reports port 0.
    const int port = probe.serverPort();
    probe.close();
    return port;
}

Engine::Engine(Clock& clock, const Paths& paths, const Endpoints& endpoints, EngineSetup setup)
    : clock_(clock), paths_(paths), endpoints_(endpoints), setup_(std::move(setup)), client_(clock)
{
    // Health checks must reach this machine directly, whatever proxy the system is set to use.
    http_.setProxy(QNetworkProxy::NoProxy);
}

Engine::~Engine()
{
    // Coroutines still suspended on a wait must not come back into this object.
    life_.reset();
    // Synchronous: no server outlives the app, even one a suspended start still refers to.
    if (process_)
        process_->shutdown();
    for (const auto& process : dying_)
        process->shutdown();
}

QString Engine::baseDir() const
{
    const QString dir = paths_.appSupportDir() + QStringLiteral("/ai");
    QDir().mkpath(dir);
    return dir;
}

QString Engine::engineDir() const
{
    return baseDir() + QStringLiteral("/engine-") + kBuildTag;
}

QString Engine::modelFile(const ModelSpec& spec) const
{
    return baseDir() + QStringLiteral("/models/") + spec.fileName;
}

bool Engine::modelInstalled(const ModelSpec& spec) const
{
    // A partly written file fails on its length; the contents are not read, so the call stays
    // cheap for a large model.
    const QFileInfo file(modelFile(spec));
    return file.isFile() && file.size() == spec.sizeBytes;
}

std::optional<QString> Engine::findServer() const
{
    QStringList candidates{engineDir() + QStringLiteral("/llama-") + kBuildTag + QStringLiteral("/llama-server")};
    candidates += setup_.systemServers;
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isFile() && trustedProgramFile(candidate))
            return candidate;
    return std::nullopt;
}

// Tries the same candidates in the same order as findServer(), but runs each one, so a file that
// exists and cannot run here gives way to the next.
QCoro::Task<std::optional<QString>> Engine::runnableServer()
{
    const std::weak_ptr<int> life = life_;
    QStringList candidates{engineDir() + QStringLiteral("/llama-") + kBuildTag + QStringLiteral("/llama-server")};
    candidates += setup_.systemServers;
    for (const QString& candidate : candidates) {
        if (!QFileInfo(candidate).isFile() || !trustedProgramFile(candidate))
            continue;
        try {
            ServerProcess probe(candidate, {QStringLiteral("--version")});
            co_await probe.waitForExit(clock_, kVersionLimit);
            // The next candidate would use clock_, which belongs to the Engine.
            if (life.expired())
                co_return std::nullopt;
            if (probe.succeeded())
                co_return candidate;
        } catch (const QuibError&) {
            // not a program this system can run
        }
    }
    co_return std::nullopt;
}

QNetworkRequest Engine::localRequest(int port, const QString& path) const
{
    return ServerLink::local(port, apiKey_).request(path);
}

QCoro::Task<> Engine::start(ModelSpec spec)
{
    const std::weak_ptr<int> life = life_;
    co_await stop();
    if (life.expired())
        co_return;
    // Set here and not in launch(), which the automatic restart also uses: otherwise each restart
    // would refill its own allowance and a crashing server would be started forever.
    restartsLeft_ = kAutoRestarts;
    co_await launch(std::move(spec));
}

QCoro::Task<> Engine::launch(ModelSpec spec)
{
    // Kept so that serverExited() can launch the same model again.
    spec_ = spec;
    const std::weak_ptr<int> life = life_;
    const int generation = generation_;
    const auto server = co_await runnableServer();
    if (life.expired())
        co_return;
    // Stopped while the server was being looked at: nothing is started.
    if (generation != generation_)
        throw QuibError(QStringLiteral("El motor de IA se ha cerrado"));
    if (!server)
        throw QuibError(QStringLiteral("Falta el motor de IA"), Failure::engineMissing);
    // One deadline covers all tries: if the first takes 10 s to lose its port, the second has 230
    // s left.
    const qint64 deadlineMs = clock_.monotonicMs() + kStartDeadline.count();
    for (int attempt = 1;; ++attempt) {
        const int port = setup_.pickPort();
        // The port must be the one healthy() probes, and the context size the one
        // kPromptBudgetTokens is derived from.
        const QStringList arguments{QStringLiteral("-m"),         modelFile(spec),
                                    QStringLiteral("--host"),     QStringLiteral("127.0.0.1"),
                                    QStringLiteral("--port"),     QString::number(port),
                                    QStringLiteral("-c"),         QString::number(kContextTokens),
                                    QStringLiteral("-ngl"),       QStringLiteral("99"),
                                    QStringLiteral("--no-webui"), QStringLiteral("--parallel"),
                                    QStringLiteral("1")};
        // A fresh key for every server. It goes in the environment, which only this user can read,
        // not on the command line, which every local user can.
        apiKey_ = QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
                  QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("LLAMA_API_KEY"), QString::fromLatin1(apiKey_));
        const auto process = std::make_shared<ServerProcess>(*server, arguments, environment);
        // Published before the wait, so that stop() and the destructor can reach a server that is
        // still loading. The local pointer keeps its error output readable after process_ is
        // cleared.
        process_ = process;
        const Startup outcome = co_await untilReady(process, port, deadlineMs);
        if (outcome == Startup::ready) {
            // Weak, because a process owning a callback that owns the process would never be
            // freed.
            const std::weak_ptr<ServerProcess> watched = process;
            process->onExit([this, life = std::weak_ptr<int>(life_), watched] {
                if (!life.expired())
                    if (const auto exited = watched.lock())
                        serverExited(exited);
            });
            co_return;
        }
        // The free port was taken by someone else between choosing it and binding it.
        const QString errors = process->errorOutput();
        // With three tries, attempts 1 and 2 may go round again; the third failure, any other exit
        // and a stop from elsewhere all end in the exception below.
        if (outcome == Startup::exited && attempt < kStartTries &&
            errors.contains(QLatin1String("couldn't bind HTTP server socket")))
            continue;
        throw QuibError(QStringLiteral("El motor de IA se cerró al iniciar. ") + firstLines(errors, 3),
                        Failure::engineClosed, errors);
    }
}

QCoro::Task<Engine::Startup> Engine::untilReady(std::shared_ptr<ServerProcess> process, int port, qint64 deadlineMs)
{
    const std::weak_ptr<int> life = life_;
    for (;;) {
        // Checked once per round, so a timeout can be noticed late by one health probe and one
        // sleep, about 2.4 s.
        if (clock_.monotonicMs() >= deadlineMs) {
            co_await stop();
            throw QuibError(QStringLiteral("El modelo tardó demasiado en cargar"), Failure::engineTimeout);
        }
        // A stop() from elsewhere took the process away: it is exiting too.
        if (process_ != process)
            co_return Startup::stopped;
        if (process->exited())
            break;
        const bool ready = co_await healthy(*process, port);
        // Throws instead of returning, so that launch() unwinds without reading members of the
        // destroyed Engine.
        if (life.expired())
            throw QuibError(QStringLiteral("El motor de IA se ha cerrado"));
        // Checked again because the server may have been stopped or have exited during the probe;
        // the client must not be connected to it then.
        if (ready && process_ == process && !process->exited()) {
            port_ = port;
            client_.connectTo(ServerLink::local(port, apiKey_));
            co_return Startup::ready;
        }
        co_await clock_.sleep(kHealthPollInterval);
        if (life.expired())
            throw QuibError(QStringLiteral("El motor de IA se ha cerrado"));
    }
    process_.reset();
    co_return Startup::exited;
}

void Engine::serverExited(const std::shared_ptr<ServerProcess>& process)
{
    // stop() empties process_ before it sends any signal, so an exit it causes never matches here.
    if (process != process_ || !spec_)
        return; // stopped or replaced on purpose
    // Cleared before the callback, which therefore sees ready() and running() as false.
    port_.reset();
    client_.disconnect();
    process_.reset();
    LogFile::write(u"motor", restartsLeft_ > 0
                                 ? QStringLiteral("El motor de IA se cerró estando listo: se arranca de nuevo")
                                 : QStringLiteral("El motor de IA se cerró otra vez estando listo: no se arranca más"));
    if (restartsLeft_ <= 0) {
        if (onServerLost_)
            onServerLost_();
        return;
    }
    --restartsLeft_;
    // The lambda captures nothing: its parameters are copied into the coroutine, whereas captures
    // would die with the temporary lambda at the end of this statement.
    fireAndForget([](Engine* self, std::weak_ptr<int> life, ModelSpec spec) -> QCoro::Task<> {
        // launch() reads this same value, so a later start() or stop() makes both differ from
        // generation_.
        const int generation = ++self->generation_;
        try {
            co_await self->launch(std::move(spec));
        } catch (const std::exception& error) {
            // A failure caused by a newer start() or stop() is not a lost server. life is tested
            // first, since self may be gone.
            if (life.expired() || self->generation_ != generation)
                co_return;
            LogFile::write(u"motor", QStringLiteral("No se pudo volver a arrancar: ") + textFormOf(error));
            if (self->onServerLost_)
                self->onServerLost_();
        }
    }(this, life_, *spec_));
}

// Everything callers can see is reset before the first wait, so ready() and running() turn false
// at once and a second stop() finds no process to signal.
QCoro::Task<> Engine::stop()
{
    ++generation_;
    port_.reset();
    client_.disconnect();
    const auto process = std::move(process_);
    process_.reset();
    dying_.erase(std::remove_if(dying_.begin(), dying_.end(), [](const auto& p) { return p->exited(); }), dying_.end());
    if (!process || process->exited())
        co_return;
    const std::weak_ptr<int> life = life_;
    process->terminate();
    if (!co_await process->waitForExit(clock_, kStopGrace)) {
        process->kill();
        // The destructor shuts down whatever is still listed here. If the Engine is already gone,
        // so is the list.
        if (!life.expired())
            dying_.push_back(process); // reaped later, never waited for here
    }
}

QCoro::Task<> Engine::useOwnServer(OwnServer server, QString key)
{
    const std::weak_ptr<int> life = life_;
    // The local server is stopped before the address is examined, so a rejected address leaves no
    // server in use.
    co_await stop();
    if (life.expired())
        co_return;
    auto link = ServerLink::ownServer(server, key);
    if (!link)
        throw QuibError(
            QStringLiteral("«%1» no es una dirección de servidor: tiene que empezar por http:// o https://. "
                           "Corrígela en Ajustes > Motor.")
                .arg(server.address),
            Failure::ownServer);
    // The fallback for promptBudgetTokens() when the server does not tell its context; zero or
    // less in the settings means 4096.
    ownContextTokens_ = server.contextTokens > 0 ? server.contextTokens : kContextTokens;
    LogFile::write(u"motor",
                   QStringLiteral("Se usa el servidor propio %1 (modelo «%2»%3)")
                       .arg(link->hostText(), link->model,
                            link->key.isEmpty() ? QStringLiteral(", sin clave") : QStringLiteral(", con clave")));
    client_.connectTo(std::move(*link));
}

QCoro::Task<int> Engine::promptBudgetTokens()
{
    if (!usingOwnServer())
        co_return kPromptBudgetTokens;
    const std::optional<int> told = co_await client_.serverContext();
    const int context = told.value_or(ownContextTokens_);
    // The half share wins when the reply's room exceeds half the context, which keeps the budget
    // from reaching zero or below on a small one: a context of 1000 never gives less than 500.
    co_return std::max(context - kReplyTokens, int(context * kLeastPromptShare));
}

QCoro::Task<bool> Engine::healthy(const ServerProcess& process, int port)
{
    // Whatever else answers on the port learns nothing, the key included, and is not the server.
    if (!listensOnlyBy(process.pid(), port))
        co_return false;
    ReplyPtr reply(http_.get(localRequest(port, QStringLiteral("/health"))));
    co_await ReplyWait(reply.get(), ReplyWait::Until::Finished, &clock_, kHealthProbeLimit);
    // A refused or timed-out request has no status and converts to 0, so it counts as not ready
    // yet and untilReady() polls again.
    co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

} // namespace quib

namespace quib {

// Drops everything but the text; a caller that must know whether the reply was cut needs
// chatReply().
QCoro::Task<QString> Engine::chat(std::vector<Message> messages, nlohmann::ordered_json schema)
{
    const ChatReply reply = co_await chatReply(std::move(messages), std::move(schema));
    co_return reply.content;
}

} // namespace quib
