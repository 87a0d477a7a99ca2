/*
 * Talks HTTP and JSON to the linked AI server, the user's own or a local one. Requests go through
 * exchange(), which sends, waits under a time limit, turns the reply into an HttpAnswer and asks a
 * busy own server again; postJson(), serverContext() and models() read that answer, and
 * failureOf() words errors for the user. connectTo() must come first, as requests throw without a
 * link. A wait can outlast the link or the client: connection_ lets postJson() and serverContext()
 * drop a stale answer, and life_ tells exchange() that the client is gone.
 */
#include "app/services/engine/chat_client.h"

#include "app/services/engine/reply_wait.h"
#include "log/log_file.h"

#include <QCryptographicHash>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>

namespace quib {

namespace {

// How a refusal travels from guardCertificate() to answerOf(): unset means that no certificate was
// refused, a fingerprint names the refused one, and "?" stands for a refusal with no certificate
// to take a fingerprint of.
const char* const kUntrustedProperty = "quibUntrustedFingerprint";
constexpr qsizetype kLoggedBodyBytes = 600;

bool busy(int status)
{
    return status == 429 || status == 503;
}

// The servers that refused "json_schema" in this run, by root address.
QSet<QString>& jsonSchemaRefusers()
{
    static QSet<QString> roots;
    return roots;
}

QString fingerprintOf(const QSslCertificate& certificate)
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
}

// Certificate errors are let pass only for the very certificate the user chose to trust, and
// only when every error is about that certificate.
void guardCertificate(QNetworkReply* reply, const QString& trusted)
{
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, trusted](const QList<QSslError>& errors) {
        QSslCertificate peer = reply->sslConfiguration().peerCertificate();
        if (peer.isNull() && !errors.isEmpty())
            peer = errors.first().certificate();
        const QString fingerprint = peer.isNull() ? QString() : fingerprintOf(peer);
        // An error without a certificate of its own counts as being about the peer; one about
        // another certificate of the chain, such as an issuer, keeps the connection refused even
        // when the peer's fingerprint matches.
        bool onlyThatOne = !peer.isNull();
        for (const QSslError& error : errors)
            onlyThatOne = onlyThatOne && (error.certificate().isNull() || error.certificate() == peer);
        if (!trusted.isEmpty() && fingerprint == trusted && onlyThatOne) {
            reply->ignoreSslErrors(errors);
            return;
        }
        QStringList words;
        for (const QSslError& error : errors)
            words << error.errorString();
        LogFile::write(u"motor", QStringLiteral("Certificado no aceptado (SHA-256 %1): %2")
                                     .arg(fingerprint, words.join(QStringLiteral("; "))));
        reply->setProperty(kUntrustedProperty, fingerprint.isEmpty() ? QStringLiteral("?") : fingerprint);
    });
}

} // namespace

HttpAnswer answerOf(const QNetworkReply& reply, QByteArray body, bool inTime)
{
    HttpAnswer answer;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    answer.status = status.isValid() ? status.toInt() : 0;
    answer.body = std::move(body);
    answer.inTime = inTime;
    answer.error = reply.error();
    answer.errorString = reply.errorString();
    answer.untrustedFingerprint = reply.property(kUntrustedProperty).toString();
    if (answer.untrustedFingerprint == QLatin1String("?"))
        answer.untrustedFingerprint.clear();
    // With no fingerprint to show, the refusal is carried by the error code instead, which
    // failureOf() tests for as well.
    if (!reply.property(kUntrustedProperty).isNull() && answer.untrustedFingerprint.isEmpty())
        answer.error = QNetworkReply::SslHandshakeFailedError;
    return answer;
}

ChatClient::ChatClient(Clock& clock) : clock_(clock)
{
    http_.setProxy(QNetworkProxy::NoProxy);
}

ChatClient::~ChatClient()
{
    // Tells coroutines still waiting in exchange() that the client is gone: they hold only a
    // weak_ptr, which has expired before the other members are destroyed.
    life_.reset();
}

void ChatClient::connectTo(ServerLink link)
{
    // An own server may sit behind the system's proxy; loopback never does.
    http_.setProxy(link.own ? QNetworkProxy::DefaultProxy : QNetworkProxy::NoProxy);
    link_ = std::move(link);
    missingEndpoints_.clear();
    context_.reset();
    // postJson() and serverContext() keep the number they started with; when it differs after
    // their wait, the answer came from an earlier link and is dropped.
    ++connection_;
}

void ChatClient::disconnect()
{
    link_.reset();
    missingEndpoints_.clear();
    context_.reset();
    ++connection_;
}

bool ChatClient::refusesJsonSchema(const QString& root)
{
    return jsonSchemaRefusers().contains(root);
}

void ChatClient::rememberJsonSchemaRefused(const QString& root)
{
    jsonSchemaRefusers().insert(root);
}

// The reference points into link_, which connectTo() and disconnect() change, so callers use it or
// copy from it before they wait.
const ServerLink& ChatClient::linked() const
{
    if (!link_)
        throw QuibError(QStringLiteral("La IA no está cargada"));
    return *link_;
}

QNetworkReply* ChatClient::send(const QString& path, const std::optional<QByteArray>& body)
{
    const ServerLink& link = linked();
    QNetworkRequest request = link.request(path);
    QNetworkReply* reply = nullptr;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        reply = http_.post(request, *body);
    } else {
        reply = http_.get(request);
    }
    if (link.root.startsWith(QLatin1String("https:")))
        guardCertificate(reply, link.trustedFingerprint);
    return reply;
}

QCoro::Task<HttpAnswer> ChatClient::exchange(QString path, std::optional<QByteArray> body, Millis limit)
{
    // Kept in the coroutine's own frame, since `this` may be gone after a wait; it must be tested
    // before any member is touched again.
    const std::weak_ptr<int> life = life_;
    for (int attempt = 0;; ++attempt) {
        ReplyPtr reply(send(path, body));
        const bool inTime = co_await ReplyWait(reply.get(), ReplyWait::Until::Finished, &clock_, limit);
        if (life.expired())
            throw QuibError(QStringLiteral("El motor de IA se ha cerrado"));
        HttpAnswer answer = answerOf(*reply, reply->readAll(), inTime);
        // At most kBusyRetries + 1 requests go out, and the last busy answer is returned as it is
        // for the caller to judge. A server that is not the user's own is asked once.
        if (!busy(answer.status) || attempt >= kBusyRetries || !link_ || !link_->own)
            co_return answer;
        LogFile::write(u"motor", QStringLiteral("El servidor está ocupado (HTTP %1) en %2: se pregunta otra vez")
                                     .arg(answer.status)
                                     .arg(path));
        // The wait doubles each time: attempts 0, 1 and 2 are followed by 1, 2 and 4 times
        // kFirstBusyWait, as far as kBusyRetries allows.
        co_await clock_.sleep(kFirstBusyWait * (1 << attempt));
        if (life.expired())
            throw QuibError(QStringLiteral("El motor de IA se ha cerrado"));
        if (!link_)
            throw QuibError(QStringLiteral("La IA no está cargada"));
    }
}

// The order of the tests matters: a refused certificate or a timeout can also leave status 0, so
// both come before the case of no answer, and the 404 with a model named comes before the general
// 404. Without a link, or with one that is not the user's own, the failure is of the general kind
// and names no host.
ServerFailure ChatClient::failureOf(const HttpAnswer& answer) const
{
    const QString detail = answer.status ? QStringLiteral("HTTP %1: %2")
                                               .arg(answer.status)
                                               .arg(QString::fromUtf8(answer.body.left(kLoggedBodyBytes)))
                                         : answer.errorString;
    if (!link_ || !link_->own) {
        if (!answer.inTime)
            return ServerFailure(QStringLiteral("La IA tardó demasiado en responder"), Failure::general, detail,
                                 answer);
        if (!answer.status)
            return ServerFailure(answer.errorString, Failure::general, {}, answer);
        return ServerFailure(QStringLiteral("La IA respondió %1").arg(answer.status), Failure::general, detail, answer);
    }
    const QString host = link_->hostText();
    const auto own = [&](const QString& sentence) {
        return ServerFailure(sentence, Failure::ownServer, detail, answer);
    };
    if (!answer.untrustedFingerprint.isEmpty() || answer.error == QNetworkReply::SslHandshakeFailedError)
        return own(QStringLiteral("No me fío del certificado de %1: no es uno que hayas aceptado. Si el servidor es "
                                  "tuyo, compruébalo y acéptalo en Ajustes > Motor.")
                       .arg(host));
    if (!answer.inTime)
        return own(QStringLiteral("Tu servidor %1 tarda demasiado en responder. Prueba con un modelo más ligero o "
                                  "inténtalo más tarde.")
                       .arg(host));
    if (!answer.status)
        return own(QStringLiteral("No me llega respuesta de %1. Comprueba que el servidor está encendido y que la "
                                  "dirección de Ajustes > Motor es la correcta.")
                       .arg(host));
    if (answer.status == 401 || answer.status == 403)
        return own(QStringLiteral("Tu servidor %1 no acepta la clave. Revísala en Ajustes > Motor.").arg(host));
    if (answer.status == 404 && !link_->model.isEmpty())
        return own(QStringLiteral("Tu servidor %1 no tiene el modelo «%2». Elige otro en Ajustes > Motor.")
                       .arg(host, link_->model));
    if (answer.status == 404)
        return own(QStringLiteral("Tu servidor %1 no tiene la dirección de chat que espero. Revisa la dirección en "
                                  "Ajustes > Motor.")
                       .arg(host));
    if (busy(answer.status))
        return own(QStringLiteral("Tu servidor %1 está ocupado. Espera un poco y vuelve a intentarlo.").arg(host));
    return own(QStringLiteral("Tu servidor %1 ha dado un error (HTTP %2). En Ajustes > Más tienes el registro con "
                              "los detalles.")
                   .arg(host)
                   .arg(answer.status));
}

// Gives the parsed body only for a 200 that holds a JSON object. An own server that gives no
// status, 401 or 403 makes it throw; other failures, such as a 500 or a 503 that outlasted the
// retries, give nothing.
QCoro::Task<std::optional<nlohmann::json>> ChatClient::postJson(QString path, nlohmann::ordered_json body)
{
    const bool own = linked().own;
    if (missingEndpoints_.contains(path))
        co_return std::nullopt;
    const int connection = connection_;
    // Invalid UTF-8 in the body is replaced, where dump() would throw by default.
    const std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const HttpAnswer answer = co_await exchange(path, QByteArray::fromStdString(text), kSmallRequestLimit);
    // Has to come before the insert below: a 404 from the earlier server would otherwise mark the
    // path as missing on the new one.
    if (connection != connection_)
        co_return std::nullopt;
    if (answer.status == 404)
        missingEndpoints_.insert(path); // a server without it: not asked again
    // An own server that cannot be reached or refuses the key will not answer the chat either.
    if (own && (!answer.status || answer.status == 401 || answer.status == 403))
        throw failureOf(answer);
    if (answer.status != 200)
        co_return std::nullopt;
    auto parsed = nlohmann::json::parse(answer.body.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        co_return std::nullopt;
    co_return parsed;
}

QCoro::Task<std::optional<int>> ChatClient::serverContext()
{
    linked();
    if (context_)
        co_return *context_;
    const int connection = connection_;
    const HttpAnswer answer = co_await exchange(QStringLiteral("/props"), std::nullopt, kSmallRequestLimit);
    if (connection != connection_)
        co_return std::nullopt;
    std::optional<int> size;
    const auto props = nlohmann::json::parse(answer.body.toStdString(), nullptr, false);
    if (answer.status == 200 && props.is_object()) {
        // The nested value wins: with 8192 there and 4096 at the top level, the result is 8192. A
        // value that is absent, not an integer or not above zero passes the choice on to the next
        // place.
        for (const char* pointer : {"/default_generation_settings/n_ctx", "/n_ctx"}) {
            const auto at = nlohmann::json::json_pointer(pointer);
            if (props.contains(at) && props.at(at).is_number_integer() && props.at(at).get<int>() > 0) {
                size = props.at(at).get<int>();
                break;
            }
        }
    }
    // A server that did not answer at all is asked again next time.
    if (answer.status)
        context_ = size;
    co_return size;
}

// A 404 counts as a server without a model list and gives an empty one, while other statuses than
// 200 throw. A 200 whose body holds no usable list also gives an empty one, and the start of that
// body is logged.
QCoro::Task<QStringList> ChatClient::models()
{
    linked();
    const HttpAnswer answer = co_await exchange(QStringLiteral("/v1/models"), std::nullopt, kSmallRequestLimit);
    if (answer.status == 404)
        co_return QStringList();
    if (answer.status != 200)
        throw failureOf(answer);
    QStringList out;
    const auto list = nlohmann::json::parse(answer.body.toStdString(), nullptr, false);
    const auto data = nlohmann::json::json_pointer("/data");
    // contains() has to come before [], which on a const json is undefined for an absent key;
    // entries without a text id are skipped.
    if (list.is_object() && list.contains(data) && list.at(data).is_array())
        for (const auto& model : list.at(data))
            if (model.is_object() && model.contains("id") && model["id"].is_string())
                out << QString::fromStdString(model["id"].get<std::string>());
    if (out.isEmpty())
        LogFile::write(u"motor", QStringLiteral("La lista de modelos no trae ninguno: ") +
                                     QString::fromUtf8(answer.body.left(kLoggedBodyBytes)));
    co_return out;
}

} // namespace quib
