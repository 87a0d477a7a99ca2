#pragma once

#include "app/platform/clock.h"
#include "app/services/engine/chat_reply.h"
#include "app/services/engine/message.h"
#include "app/services/engine/server_link.h"
#include "app/services/errors.h"
#include "app/services/model_speed.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quib {

// What a server answered to one request, whole.
struct HttpAnswer {
    // 0 when no HTTP answer came (no connection, refused certificate, out of time).
    int status = 0;
    QByteArray body;
    bool inTime = true;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    // SHA-256 (hex) of a certificate that was not trusted, else empty.
    QString untrustedFingerprint;
};

// A failure of a request to a server, with what the server answered.
class ServerFailure : public QuibError {
public:
    ServerFailure(QString message, Failure kind, QString detail, HttpAnswer answer)
        : QuibError(std::move(message), kind, std::move(detail)), answer_(std::move(answer))
    {
    }
    const HttpAnswer& answer() const { return answer_; }

private:
    HttpAnswer answer_;
};

// The requests of a conversation to an OpenAI-compatible chat server: the local engine's (a
// server on loopback with a key of its own) or the user's own. Failures are QuibError; those of
// an own server carry Failure::ownServer and a sentence the user can act on.
class ChatClient {
public:
    static constexpr Millis kChatLimit{180000};
    // Small requests: the prompt's tokens, the server's properties, its models.
    static constexpr Millis kSmallRequestLimit{10000};
    static constexpr Millis kSpeedTestLimit{10000};
    static constexpr int kReplyTokens = 350;
    // A busy own server (429, 503) is asked again this many times, after 1, 2 and 4 s. The local
    // one answers 503 only while it loads, which a new start cures, not waiting.
    static constexpr int kBusyRetries = 3;
    static constexpr Millis kFirstBusyWait{1000};

    explicit ChatClient(Clock& clock);
    ~ChatClient();
    ChatClient(const ChatClient&) = delete;
    ChatClient& operator=(const ChatClient&) = delete;

    void connectTo(ServerLink link);
    void disconnect();
    const std::optional<ServerLink>& link() const { return link_; }

    using ChatProgress = std::function<void(const QString& contentSoFar)>;
    // The streamed chat request with the reply's schema (see Engine::chatReply). A server that
    // refuses "json_schema" (a 400 naming it) is asked for plain JSON from then on in this run,
    // and its replies are checked against the schema here.
    QCoro::Task<ChatReply> chatReply(std::vector<Message> messages, nlohmann::ordered_json schema,
                                     ChatProgress onContent = {});
    void abortChat();
    QCoro::Task<int> promptTokens(std::vector<Message> messages);
    QCoro::Task<ModelSpeed> measureSpeed();
    // The context size the server runs with (/props), asked once per connection; none when it
    // does not tell.
    QCoro::Task<std::optional<int>> serverContext();
    // The ids of /v1/models; empty when the server keeps no list (404).
    QCoro::Task<QStringList> models();

    // One request, whole, within `limit`; a busy server is asked again (kBusyRetries).
    QCoro::Task<HttpAnswer> exchange(QString path, std::optional<QByteArray> body, Millis limit);
    // The failure an answer other than 200 stands for, in the words of the server's kind.
    ServerFailure failureOf(const HttpAnswer& answer) const;

    // Whether a server refused a request for its "response_format" (remembered for the run).
    static bool refusesJsonSchema(const QString& root);
    static void rememberJsonSchemaRefused(const QString& root);

private:
    QNetworkReply* send(const QString& path, const std::optional<QByteArray>& body);
    QCoro::Task<std::optional<nlohmann::json>> postJson(QString path, nlohmann::ordered_json body);
    const ServerLink& linked() const;

    Clock& clock_;
    QNetworkAccessManager http_;
    std::optional<ServerLink> link_;
    // Endpoints the server does not have (cleared for each connection).
    QSet<QString> missingEndpoints_;
    std::optional<std::optional<int>> context_;
    // Raised by each connectTo and disconnect: an answer to an earlier connection is dropped.
    int connection_ = 0;
    // The chat request under way (none while it waits to ask a busy server again), whether a
    // chat is under way at all, and whether abortChat was called for it.
    QPointer<QNetworkReply> chatInFlight_;
    bool chatting_ = false;
    bool chatAborted_ = false;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// The answer a finished (or given up) reply gave, with `body` as what was read of it.
HttpAnswer answerOf(const QNetworkReply& reply, QByteArray body, bool inTime = true);

} // namespace quib
