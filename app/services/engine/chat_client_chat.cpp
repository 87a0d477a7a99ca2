/*
 * Carries one chat request from its JSON body to a finished ChatReply. chatReply sends the body,
 * then either feeds the arriving bytes to a ChatStream or, when the answer is no event stream,
 * collects them for wholeAnswer. A schema refusal or a busy own server leads to another send under
 * the same deadline. abortChat talks to the suspended coroutine through chatting_, chatAborted_
 * and chatInFlight_, so the coroutine looks at them again after each wait, before it touches the
 * reply or the client.
 */
#include "app/services/engine/chat_client.h"

#include "app/services/engine/chat_stream.h"
#include "app/services/engine/reply_schema.h"
#include "app/services/engine/reply_wait.h"
#include "log/log_file.h"

namespace quib {

namespace {

// Gives -1 both for a missing path and for a value that is not an integer, so 12.0 counts as not
// told. ChatReply uses the same -1 for an unknown figure.
int intAt(const nlohmann::json& answer, const char* pointer)
{
    const auto at = nlohmann::json::json_pointer(pointer);
    return answer.contains(at) && answer.at(at).is_number_integer() ? answer.at(at).get<int>() : -1;
}

// An answer sent whole (a server that does not stream).
ChatReply wholeAnswer(const QByteArray& bytes)
{
    // The bytes are UTF-8 whatever charset the answer declares.
    const auto answer = nlohmann::json::parse(bytes.toStdString(), nullptr, false);
    if (answer.is_discarded())
        throw QuibError(QStringLiteral("La respuesta de la IA no es JSON válido"));
    // Kept optional to tell an empty text, which is a valid answer here, from no text at all,
    // which throws below.
    std::optional<std::string> content;
    ChatReply out;
    try {
        const auto pointer = nlohmann::json::json_pointer("/choices/0/message/content");
        if (answer.contains(pointer) && answer.at(pointer).is_string())
            content = answer.at(pointer).get<std::string>();
        const auto finish = nlohmann::json::json_pointer("/choices/0/finish_reason");
        out.cut = answer.contains(finish) && answer.at(finish) == "length";
        out.promptTokens = intAt(answer, "/usage/prompt_tokens");
        out.promptEvaluated = intAt(answer, "/timings/prompt_n");
    } catch (const nlohmann::json::exception&) {
        // a shape other than expected: no text
    }
    if (!content)
        throw QuibError(QStringLiteral("La respuesta de la IA no trae texto"));
    out.content = QString::fromStdString(*content).trimmed();
    return out;
}

bool isEventStream(const QNetworkReply& reply)
{
    // Compared by prefix because the header may go on with parameters, as in "text/event-stream;
    // charset=utf-8". A missing header gives an empty string, and the answer is then read as a
    // whole one.
    return reply.header(QNetworkRequest::ContentTypeHeader).toString().startsWith(QLatin1String("text/event-stream"));
}

// A 400 that names the structured-output field: the server does not do JSON schemas.
bool refusesSchema(const HttpAnswer& answer)
{
    // The raw bytes are searched, not parsed JSON, so the shape of the server's error object does
    // not matter.
    return answer.status == 400 && (answer.body.contains("response_format") || answer.body.contains("json_schema"));
}

QByteArray chatBody(const std::vector<Message>& messages, const nlohmann::ordered_json& schema, const QString& model,
                    bool plainJson, int replyTokens)
{
    nlohmann::ordered_json body;
    if (!model.isEmpty())
        body["model"] = model.toStdString();
    body["messages"] = nlohmann::ordered_json::array();
    for (const Message& message : messages)
        body["messages"].push_back({{"role", message.role.toStdString()}, {"content", message.content.toStdString()}});
    body["temperature"] = 0.6;
    body["top_p"] = 0.9;
    body["max_tokens"] = replyTokens;
    // Plain JSON mode sends no schema, so the server cannot enforce it; chatReply compares the
    // reply with the schema afterwards.
    if (plainJson)
        body["response_format"] = {{"type", "json_object"}};
    else
        body["response_format"] = {{"type", "json_schema"},
                                   {"json_schema", {{"name", "quib"}, {"strict", true}, {"schema", schema}}}};
    body["stream"] = true;
    // With the replace handler, invalid UTF-8 becomes a replacement character; the default handler
    // would throw from dump.
    return QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace

void ChatClient::abortChat()
{
    if (!chatting_)
        return;
    // Set even when no reply is in flight: during the pause before a busy server is asked again,
    // this flag is all that chatReply finds when the sleep ends.
    chatAborted_ = true;
    // Aborting here would resume the waiting request inside the caller's own call.
    if (chatInFlight_)
        QMetaObject::invokeMethod(chatInFlight_.data(), &QNetworkReply::abort, Qt::QueuedConnection);
}

// The arguments are taken by value because the coroutine outlives the calling expression:
// references to the caller's temporaries would dangle after the first suspension.
QCoro::Task<ChatReply> ChatClient::chatReply(std::vector<Message> messages, nlohmann::ordered_json schema,
                                             ChatProgress onContent)
{
    // A copy, since link_ can be replaced or cleared while this coroutine is suspended.
    const ServerLink link = linked();
    bool plainJson = refusesJsonSchema(link.root);
    QByteArray body = chatBody(messages, schema, link.model, plainJson, kReplyTokens);

    const std::weak_ptr<int> life = life_;
    chatting_ = true;
    chatAborted_ = false;
    // Resets the chat state on each way out, by return or by exception. The weak pointer keeps it
    // from writing to a client that was destroyed during a wait.
    struct InFlight {
        ~InFlight()
        {
            if (!life.expired()) {
                client->chatInFlight_.clear();
                client->chatting_ = false;
            }
        }
        ChatClient* client;
        std::weak_ptr<int> life;
    } inFlight{this, life};
    // The order matters: chatAborted_ is a member, so it may be read only once life is known not
    // to have expired.
    const auto stopped = [&] { return life.expired() || chatAborted_; };

    // The answer is read as it arrives, within one time limit for the whole of it, asking a
    // busy server again included.
    const qint64 deadlineMs = clock_.monotonicMs() + kChatLimit.count();
    int busyTries = 0;
    for (;;) {
        ReplyPtr reply(send(QStringLiteral("/v1/chat/completions"), body));
        chatInFlight_ = reply.get();
        ChatStream stream;
        QByteArray whole;
        std::optional<HttpAnswer> refused;
        for (;;) {
            // Each wait gets only what is left of the limit: after 20 s spent on earlier waits,
            // 160000 ms remain of the 180000. With nothing left, the && below skips the wait and
            // the request counts as out of time.
            const qint64 leftMs = deadlineMs - clock_.monotonicMs();
            const bool inTime =
                leftMs > 0 && co_await ReplyWait(reply.get(), ReplyWait::Until::Data, &clock_, Millis(leftMs));
            if (stopped())
                throw TurnCancelled();
            if (!inTime) {
                reply->abort();
                throw failureOf(answerOf(*reply, {}, false));
            }
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // The status is invalid until headers arrive, and stays so if the connection fails.
            // That case passes through the reading below and is reported after the loop as status
            // 0.
            if (status.isValid() && status.toInt() != 200) {
                // An error's body is short: read whole, it says what was wrong.
                const qint64 restMs = deadlineMs - clock_.monotonicMs();
                // Waits at most 5 s for the error's body and never past the deadline: with 2000 ms
                // left it waits 2000. If the body is still incomplete, the part that came is used
                // and the request is aborted.
                const bool whole = restMs > 0 && co_await ReplyWait(reply.get(), ReplyWait::Until::Finished, &clock_,
                                                                    Millis(std::min<qint64>(restMs, 5000)));
                if (stopped())
                    throw TurnCancelled();
                refused = answerOf(*reply, reply->readAll(), true);
                if (!whole)
                    reply->abort();
                break;
            }
            const QByteArray bytes = reply->readAll();
            if (status.isValid() && isEventStream(*reply)) {
                // feed stands first so that the bytes are taken in even when there is no listener.
                if (stream.feed(bytes) && onContent)
                    onContent(stream.content());
                // The listener may have aborted the request.
                if (stopped())
                    throw TurnCancelled();
            } else {
                whole += bytes;
            }
            // Tested after readAll, so bytes that arrive together with the end of the reply are
            // not lost.
            if (reply->isFinished())
                break;
        }

        if (refused) {
            // The !plainJson test limits this to one repeat: if the plain request is refused in
            // the same way, it falls through to failureOf.
            if (refusesSchema(*refused) && !plainJson) {
                LogFile::write(u"motor", QStringLiteral("%1 no admite el esquema de respuesta: se le pide JSON y se "
                                                        "comprueba aquí. %2")
                                             .arg(link.hostText(), QString::fromUtf8(refused->body.left(300))));
                rememberJsonSchemaRefused(link.root);
                plainJson = true;
                body = chatBody(messages, schema, link.model, plainJson, kReplyTokens);
                continue;
            }
            if ((refused->status == 429 || refused->status == 503) && busyTries < kBusyRetries && link.own) {
                LogFile::write(
                    u"motor",
                    QStringLiteral("El servidor está ocupado (HTTP %1): se pregunta otra vez").arg(refused->status));
                chatInFlight_.clear();
                // The shift gives 1000, 2000 and 4000 ms for tries 0, 1 and 2. A fourth busy
                // answer finds busyTries at 3 and fails.
                co_await clock_.sleep(kFirstBusyWait * (1 << busyTries++));
                if (stopped())
                    throw TurnCancelled();
                // The sleep counts against the deadline. Once that has passed, no further request
                // is sent, and the failure is built from an answer marked as out of time.
                if (clock_.monotonicMs() >= deadlineMs) {
                    HttpAnswer late;
                    late.inTime = false;
                    throw failureOf(late);
                }
                continue;
            }
            throw failureOf(*refused);
        }

        // The body is left empty because the loop has already read the bytes; only the status and
        // the error are wanted here.
        const HttpAnswer ended = answerOf(*reply, {});
        if (!ended.status)
            throw failureOf(ended);
        ChatReply out;
        if (!isEventStream(*reply)) {
            out = wholeAnswer(whole);
        } else {
            // A reported error wins over any text that came before it, so partial content is not
            // returned as an answer.
            if (stream.error())
                throw QuibError(QStringLiteral("La IA respondió con un error: %1").arg(*stream.error()));
            // A stream cut off before its end: broken off, it is no answer; ended early, what
            // arrived is an unfinished one.
            if (reply->error() != QNetworkReply::NoError && !stream.finished())
                throw QuibError(reply->errorString());
            out = stream.reply();
            // A connection closed without a network error and without an end mark after "Hol"
            // gives "Hol" with cut set.
            out.cut = out.cut || !stream.finished();
        }
        // Asked for plain JSON, the server was not held to the schema: the reply is checked here.
        if (plainJson && !out.cut) {
            // A cut reply skips this check, since JSON that stops halfway would fail it; the
            // caller learns of it from cut. Parsing does not throw here, and a discarded value
            // never reaches followsSchema.
            const auto value = nlohmann::ordered_json::parse(out.content.toStdString(), nullptr, false);
            if (value.is_discarded() || !followsSchema(value, schema))
                throw QuibError(link.own ? QStringLiteral("Tu servidor %1 ha respondido sin seguir el formato que le "
                                                          "pido. Prueba con otro modelo en Ajustes > Motor.")
                                               .arg(link.hostText())
                                         : QStringLiteral("La respuesta de la IA no sigue el formato pedido"),
                                link.own ? Failure::ownServer : Failure::general, out.content.left(300));
        }
        co_return out;
    }
}

} // namespace quib
