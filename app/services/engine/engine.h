#pragma once

#include "app/platform/clock.h"
#include "app/platform/paths.h"
#include "app/services/catalog.h"
#include "app/services/endpoints.h"
#include "app/services/engine/archive_digest.h"
#include "app/services/engine/cancel_token.h"
#include "app/services/engine/chat_client.h"
#include "app/services/engine/chat_reply.h"
#include "app/services/engine/dl_progress.h"
#include "app/services/engine/message.h"
#include "app/services/engine/own_server.h"
#include "app/services/model_speed.h"
#include "app/services/system_info.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quib {

class ServerProcess;

// A loopback port that is free now (it may be taken again before it is used).
int freeLoopbackPort();

// Where the engine looks for a server and which archives it trusts; the defaults are the
// product's, tests point them at their own.
struct EngineSetup {
    // Servers installed system-wide, tried in this order after the engine directory.
    QStringList systemServers = {QStringLiteral("/usr/local/bin/llama-server"),
                                 QStringLiteral("/usr/bin/llama-server")};
    // Known SHA-256 digests of release archives by asset name; other archives are checked
    // against the digest their release publishes.
    std::map<QString, QString> pinnedDigests = pinnedArchiveDigests();
    // Chooses the port of each server start.
    std::function<int()> pickPort = freeLoopbackPort;
};

// The local inference server: its files on disk, its installation, its process and the chat
// requests sent to it. At most one server process exists per Engine; destroying the Engine
// kills it. Failures are QuibError ("Exception: " + message) unless said otherwise.
class Engine {
public:
    static inline const QString kBuildTag = QStringLiteral("b12651");
    static inline const QString kSpeechModelName = QStringLiteral("vosk-model-small-es-0.42");
    // SHA-256 of its zip, checked after the download; empty until it is known ahead of time.
    static inline const QString kSpeechModelSha256 = QString();
    static constexpr Millis kStartDeadline{240000};
    static constexpr Millis kHealthPollInterval{400};
    static constexpr Millis kHealthProbeLimit{2000};
    static constexpr Millis kStopGrace{3000};
    static constexpr Millis kChatLimit = ChatClient::kChatLimit;
    // Starts of a server that exits because its port was taken meanwhile, each on a new port.
    static constexpr int kStartTries = 3;
    // New starts of a ready server that exited by itself, per start().
    static constexpr int kAutoRestarts = 1;
    // A server found on disk must answer "--version" within this.
    static constexpr Millis kVersionLimit{5000};
    static constexpr Millis kSpeedTestLimit = ChatClient::kSpeedTestLimit;
    // The server's context and the longest reply asked of it: a prompt must leave room for it.
    static constexpr int kContextTokens = 4096;
    static constexpr int kReplyTokens = ChatClient::kReplyTokens;
    static constexpr int kPromptBudgetTokens = kContextTokens - kReplyTokens;
    // An own server's prompt keeps at least this share of its context, however short.
    static constexpr double kLeastPromptShare = 0.5;

    // All three must outlive the Engine.
    Engine(Clock& clock, const Paths& paths, const Endpoints& endpoints, EngineSetup setup = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // application support + "/ai", created (with ancestors) on every call.
    QString baseDir() const;
    // baseDir + "/engine-" + build tag (not created).
    QString engineDir() const;
    // baseDir + "/models/" + file name.
    QString modelFile(const ModelSpec& spec) const;
    // The model file exists with exactly spec.sizeBytes bytes.
    bool modelInstalled(const ModelSpec& spec) const;
    // baseDir + "/speech/" + locale: where speech capture finds the recognizer model of a language.
    QString speechModelDir(const QString& locale = QStringLiteral("es-ES")) const;
    // The Spanish recognizer model is in place (the test speech capture applies too).
    bool speechModelInstalled() const;
    // The engine directory's server, else the first system-wide one, that exists and that no
    // other user could have put or changed (see trustedProgramFile).
    std::optional<QString> findServer() const;

    // Makes sure findServer finds a server: otherwise downloads the release archive for the
    // architecture (resumable, like downloadFile, whose failures pass through unchanged), checks
    // its SHA-256 against the pinned or published digest before anything is unpacked, unpacks it
    // with tar and deletes it. Messages: "El motor descargado no coincide con la firma esperada.
    // Inténtalo de nuevo." (archive deleted when it differs; kept when no digest could be had),
    // "No se pudo descomprimir el motor: " + tar's error output (archive kept), "El motor de IA
    // no se instaló correctamente".
    QCoro::Task<> ensureEngine(SystemInfo info, std::function<void(const DlProgress&)> onProgress,
                               std::shared_ptr<const CancelToken> token);

    // Makes sure the Spanish speech recognizer model is in speechModelDir(): otherwise downloads
    // its zip (resumable, like downloadFile, whose failures pass through unchanged), unpacks it
    // with unzip beside the destination and moves the model folder into place, so a half-unpacked
    // model is never taken for one. A model in place is reused without traffic. Messages:
    // "No se pudo descomprimir el modelo de voz: " + unzip's error output, "El modelo de voz no
    // se instaló correctamente" (the zip is deleted in both cases: a fresh copy is the cure).
    QCoro::Task<> ensureSpeechModel(std::function<void(const DlProgress&)> onProgress,
                                    std::shared_ptr<const CancelToken> token);

    // Stops any server, then starts one on the model and completes once "/health" answers 200
    // from that very process (whatever else listens on the port is never taken for it). Each
    // server gets a fresh random key that every request carries, so no other local program can
    // use it. A server that exits because another program took its port is started again on a
    // new one (three tries in all). A ready server that exits by itself is started again once;
    // when that fails or it exits again, onServerLost is called. Messages: "Falta el motor de IA",
    // "El modelo tardó demasiado en cargar" (after 240 s; the server is stopped), "El motor de IA
    // se cerró al iniciar. " + its first three error lines; a server program that cannot be run
    // fails with the system's text.
    QCoro::Task<> start(ModelSpec spec);

    // Stops the server: SIGTERM, then SIGKILL if it is still running after 3 s. Never fails.
    QCoro::Task<> stop();

    // Sends the conversation to the ready server and returns the trimmed reply text.
    // Messages: "La IA no está cargada" (no request is sent), "La IA respondió " + status,
    // "La IA tardó demasiado en responder" (180 s), "La respuesta de la IA no es JSON válido",
    // "La respuesta de la IA no trae texto"; network failures with the system's text.
    QCoro::Task<QString> chat(std::vector<Message> messages, nlohmann::ordered_json schema);
    // The requests go to the ready local server, or to the own server while it is in use; an
    // own server's failures are Failure::ownServer with a sentence for the user (ChatClient).
    // The same request, with whether the reply was cut (at the token limit, or its stream ended
    // early) and the server's prompt figures. The reply is streamed: `onContent`, when given, is called with the
    // content so far (untrimmed) each time more of it arrives; it may call abortChat. Also fails with "La IA respondió
    // con un error: " + the server's words when the stream reports an error, and with TurnCancelled once abortChat was
    // called.
    using ChatProgress = ChatClient::ChatProgress;
    QCoro::Task<ChatReply> chatReply(std::vector<Message> messages, nlohmann::ordered_json schema,
                                     ChatProgress onContent = {})
    {
        return client_.chatReply(std::move(messages), std::move(schema), std::move(onContent));
    }
    // Aborts the chat request under way, if any: its connection is closed, so the server stops
    // generating, and its chatReply fails with TurnCancelled. Returns at once.
    void abortChat() { client_.abortChat(); }

    // How many tokens `messages` take as the model's prompt: counted by the running server with
    // its own chat template and tokenizer when it offers them, else a generous estimate.
    // Fails with "La IA no está cargada" when no server is ready.
    QCoro::Task<int> promptTokens(std::vector<Message> messages) { return client_.promptTokens(std::move(messages)); }

    // How many tokens a prompt may take: the context less the reply's room. The local server's
    // context is kContextTokens; an own server's is what its /props tell, else the one of its
    // settings.
    QCoro::Task<int> promptBudgetTokens();

    // Measures how fast the ready server runs its model here: a fixed short request whose reply
    // streams for at most kSpeedTestLimit (a machine that gives no token in that time measures
    // 0 tokens per second), and the model's words per token on a fixed Spanish text. Fails with
    // "La IA no está cargada" without a ready server, "La IA respondió " + status when it refuses.
    QCoro::Task<ModelSpeed> measureSpeed() { return client_.measureSpeed(); }

    // Stops the local server and sends every request to the user's own server from now on,
    // with `key` as its bearer token when not empty, until stop() or start(). Fails only for an
    // address that is not http(s) (Failure::ownServer); an own server that does not answer
    // says so at the first request.
    QCoro::Task<> useOwnServer(OwnServer server, QString key);
    // Requests go to the user's own server.
    bool usingOwnServer() const { return client_.link() && client_.link()->own; }
    // Requests can be sent: a local server is ready or the own server is in use.
    bool ready() const { return client_.link().has_value(); }

    // Called when the ready server exited by itself and was not brought back (see start).
    void onServerLost(std::function<void()> callback) { onServerLost_ = std::move(callback); }

    // The port of a server that answered its health check; none before that and after stop.
    std::optional<int> port() const { return port_; }
    // A server process exists (starting or ready).
    bool running() const { return process_ != nullptr; }

private:
    QString archiveAssetName(bool isArm) const;
    // A request to `path` of the server on `port`, carrying its key.
    QNetworkRequest localRequest(int port, const QString& path) const;
    // start() without resetting the automatic restarts.
    QCoro::Task<> launch(ModelSpec spec);
    // The first server findServer would give that also runs: "--version" exits 0 in time.
    QCoro::Task<std::optional<QString>> runnableServer();
    // From the exit of a ready server: one new start, else onServerLost.
    void serverExited(const std::shared_ptr<ServerProcess>& process);
    QCoro::Task<std::optional<QString>> expectedDigest(QString assetName);
    QCoro::Task<> unpack(QString archive);
    QCoro::Task<bool> healthy(const ServerProcess& process, int port);
    enum class Startup { ready, exited, stopped };
    // Polls the new server until it is healthy, has exited or was stopped from elsewhere; stops
    // it and fails at the deadline.
    QCoro::Task<Startup> untilReady(std::shared_ptr<ServerProcess> process, int port, qint64 deadlineMs);

    Clock& clock_;
    const Paths& paths_;
    const Endpoints& endpoints_;
    EngineSetup setup_;
    QNetworkAccessManager http_; // loopback only: health checks
    ChatClient client_;
    int ownContextTokens_ = kContextTokens;
    std::shared_ptr<ServerProcess> process_;
    std::optional<int> port_;
    // The running server's key (never logged) and model, and what is left of its restarts.
    QByteArray apiKey_;
    std::optional<ModelSpec> spec_;
    int restartsLeft_ = 0;
    // Raised by every start() and stop(): an automatic restart from before is not reported.
    int generation_ = 0;
    std::function<void()> onServerLost_;
    // Killed servers not yet reaped, kept so that none outlives the Engine.
    std::vector<std::shared_ptr<ServerProcess>> dying_;
    // Coroutines suspended across a wait check it before touching the Engine again.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace quib
