// "Probar conexión": the user's own server tried as a turn would use it.
#include "app/services/engine/server_check.h"

#include "app/services/engine/chat_client.h"
#include "app/services/engine/reply_schema.h"
#include "app/services/speed_advice.h"
#include "log/log_file.h"

#include <cmath>

namespace quib {

namespace {

// Shared by both entry points: listServerModels throws this sentence, while checkServer adds it as
// a failed line.
QString notAnAddress(const QString& address)
{
    return QStringLiteral("«%1» no es una dirección de servidor: tiene que empezar por http:// o https://.")
        .arg(address.trimmed());
}

// A reply as small as a turn's: one text member, held to its schema.
nlohmann::ordered_json checkSchema()
{
    // Under this schema {"say":"Hola"} conforms, while {} and {"say":"Hola","x":1} do not: the
    // member is required and extra ones are ruled out.
    nlohmann::ordered_json say = nlohmann::ordered_json::object();
    say["type"] = "string";
    nlohmann::ordered_json schema = nlohmann::ordered_json::object();
    schema["type"] = "object";
    schema["properties"] = nlohmann::ordered_json::object();
    schema["properties"]["say"] = std::move(say);
    schema["required"] = nlohmann::ordered_json::array({"say"});
    schema["additionalProperties"] = false;
    return schema;
}

QString wordsText(double wordsPerSec)
{
    // Rounds to the nearest whole word before choosing the wording: 0.4 gives 0 and so "menos de
    // 1", 1.4 gives the singular "palabra", 2.6 gives "unas 3 palabras".
    const long words = std::lround(wordsPerSec);
    if (words < 1)
        return QStringLiteral("menos de 1 palabra por segundo");
    return QStringLiteral("unas %1 %2 por segundo")
        .arg(words)
        .arg(words == 1 ? QStringLiteral("palabra") : QStringLiteral("palabras"));
}

} // namespace

// The server and key are taken by value so that the coroutine keeps its own copies while
// suspended. The clock is only referenced, so it must outlive the task. Nothing is caught here: a
// failed listing reaches whoever awaits it.
QCoro::Task<QStringList> listServerModels(Clock& clock, OwnServer server, QString key)
{
    auto link = ServerLink::ownServer(server, key);
    // The kind matters: userMessageOf shows the message itself only for ownServer failures; with
    // the default kind the user would get the generic sentence.
    if (!link)
        throw QuibError(notAnAddress(server.address), Failure::ownServer);
    ChatClient client(clock);
    client.connectTo(std::move(*link));
    co_return co_await client.models();
}

// Runs its stages in order, adding lines as it goes: address, model list, one chat request, model
// name, reply shape, speed, context size. A bad address, no HTTP answer or a refused chat request
// ends the check early with the lines gathered so far. Later stages only add their finding and let
// the rest run.
QCoro::Task<ServerCheck> checkServer(Clock& clock, OwnServer server, QString key)
{
    ServerCheck out;
    auto link = ServerLink::ownServer(server, key);
    if (!link) {
        out.lines.push_back({false, notAnAddress(server.address)});
        co_return out;
    }
    out.host = link->hostText();
    // Host, model and whether there is a key are copied out now because the link is moved into the
    // client just below, and the later lines still need them.
    const QString host = out.host;
    const QString model = link->model;
    const bool withKey = !link->key.isEmpty();
    ChatClient client(clock);
    client.connectTo(std::move(*link));
    // Ends a stage with a failed line. The detail goes only to the log, and the certificate's
    // fingerprint is passed on so that the caller can offer to trust it.
    const auto failed = [&](const ServerFailure& failure) {
        LogFile::write(u"motor", QStringLiteral("Prueba de %1: %2\n%3").arg(host, failure.message(), failure.detail()));
        out.untrustedFingerprint = failure.answer().untrustedFingerprint;
        out.lines.push_back({false, failure.message()});
    };

    // Reachable: any HTTP answer will do (many servers list their models without a key).
    QStringList models;
    // Tells a listing that failed from one that came back empty.
    bool listed = false;
    try {
        models = co_await client.models();
        listed = true;
    } catch (const ServerFailure& failure) {
        // Without an HTTP status nothing answered, so there is no point in going on. With one, say
        // 401 or 404, the server is reachable and the chat request below decides about the key.
        if (!failure.answer().status) {
            failed(failure);
            co_return out;
        }
    }
    out.lines.push_back({true, QStringLiteral("Tu servidor %1 responde.").arg(host)});

    // One short request held to a schema: the key, the model and the reply's shape at once.
    std::vector<Message> messages{
        {QStringLiteral("system"), QStringLiteral("Responde solo con un objeto JSON con el texto en \"say\".")},
        {QStringLiteral("user"), QStringLiteral("Saluda en tres palabras.")}};
    // Stays empty when the request ends in the QuibError branch, and the shape check further down
    // relies on that.
    std::optional<ChatReply> reply;
    QString shapeFailure;
    try {
        reply = co_await client.chatReply(messages, checkSchema());
    } catch (const ServerFailure& failure) {
        const int status = failure.answer().status;
        if (status == 401 || status == 403 || !status ||
            failure.answer().error == QNetworkReply::SslHandshakeFailedError) {
            failed(failure);
            co_return out;
        }
        // A 404 with a model named is reported as a failure that came after the key was accepted,
        // so the key's good line goes in before the failed one.
        if (status == 404 && !model.isEmpty()) {
            out.lines.push_back(
                {true, withKey ? QStringLiteral("Acepta la clave.") : QStringLiteral("No pide clave.")});
            failed(failure);
            co_return out;
        }
        failed(failure);
        co_return out;
    } catch (const QuibError& error) {
        // The request got through but its reply did not follow the schema.
        LogFile::write(u"motor", QStringLiteral("Prueba de %1: %2\n%3").arg(host, error.message(), error.detail()));
        // Kept rather than reported at once, so that the key and model lines still come first.
        shapeFailure = error.message();
    }
    out.lines.push_back({true, withKey ? QStringLiteral("Acepta la clave.") : QStringLiteral("No pide clave.")});

    // The model is called unknown only when a non-empty list lacks it: with "a, b" listed and "c"
    // chosen, the line names both. If the listing failed or was empty, the answered request is
    // taken as proof enough. Both texts go into one arg call, so a "%2" inside a model's name is
    // not replaced.
    if (model.isEmpty())
        out.lines.push_back({false, models.isEmpty() ? QStringLiteral("Falta escribir el nombre del modelo.")
                                                     : QStringLiteral("Falta elegir el modelo de la lista.")});
    else if (listed && !models.isEmpty() && !models.contains(model))
        out.lines.push_back({false, QStringLiteral("Tu servidor no anuncia el modelo «%1», aunque ha respondido. "
                                                   "Tiene: %2.")
                                        .arg(model, models.join(QStringLiteral(", ")))});
    else
        out.lines.push_back({true, QStringLiteral("Conoce el modelo «%1».").arg(model)});

    // Affects only the wording of the good line; the reply is checked in the same way in both
    // cases.
    const bool plainJson = ChatClient::refusesJsonSchema(client.link()->root);
    bool shaped = false;
    // A cut reply is not parsed, since it has its own line below.
    if (reply && !reply->cut) {
        // With exceptions turned off, text that is not JSON comes back as a discarded value, which
        // counts as not following the format.
        const auto value = nlohmann::ordered_json::parse(reply->content.toStdString(), nullptr, false);
        shaped = !value.is_discarded() && followsSchema(value, checkSchema());
    }
    if (shaped)
        out.lines.push_back({true, plainJson ? QStringLiteral("Responde en el formato pedido (no admite esquemas de "
                                                              "respuesta, así que lo compruebo yo).")
                                             : QStringLiteral("Responde siguiendo el formato pedido.")});
    else if (reply && reply->cut)
        out.lines.push_back({false, QStringLiteral("Su respuesta se cortó antes de acabar: prueba con otro modelo.")});
    else
        out.lines.push_back({false, shapeFailure.isEmpty() ? QStringLiteral("Responde, pero sin seguir el formato "
                                                                            "pedido: prueba con otro modelo.")
                                                           : shapeFailure});

    try {
        const ModelSpeed speed = co_await client.measureSpeed();
        const QString words = wordsText(speed.wordsPerSec());
        // The verdict compares tokens per second, though the user reads words; a speed exactly at
        // the minimum passes.
        if (speed.tokensPerSec >= kMinTokensPerSec)
            out.lines.push_back({true, QStringLiteral("Escribe %1.").arg(words)});
        else
            out.lines.push_back(
                {false, QStringLiteral("Va lento: escribe %1, así que cada respuesta tardará.").arg(words)});
    } catch (const QuibError& error) {
        LogFile::write(u"motor",
                       QStringLiteral("Prueba de %1, velocidad: %2\n%3").arg(host, error.message(), error.detail()));
        out.lines.push_back({false, QStringLiteral("No he podido medir su velocidad.")});
    }
    // Optional extra: on failure contextTokens stays empty and no line is added.
    try {
        out.contextTokens = co_await client.serverContext();
    } catch (const QuibError&) {
        // the settings' number stands
    }
    co_return out;
}

} // namespace quib
