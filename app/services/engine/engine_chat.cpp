/*
 * Sends a conversation to the local model server and turns its answer into a ChatReply, whether it
 * comes as an event stream or as one JSON body. chatReply posts the request, then loops: wait for
 * data, check for cancellation, time and status, and feed the bytes to the stream parser or a
 * plain buffer. chat is the same path reduced to the text. abortChat reaches the running request
 * through chatInFlight_ and chatAborted_, which describe one request at a time. A destroyed engine
 * is noticed through life_ after each wait.
 */
#include "app/services/engine/engine.h"

#include "app/services/engine/chat_stream.h"
#include "app/services/engine/reply_wait.h"
#include "app/services/errors.h"

namespace quib {

namespace {

// Gives -1 when the path is missing or holds something other than an integer, so a server that
// omits its counters does not make the answer fail.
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
    // Stays empty when the text is missing or not a string, which is an error below; an empty
    // string counts as an answer.
    std::optional<std::string> content;
    ChatReply out;
    // The text is read first, so an exception from a later field does not lose it.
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

// Compares only the beginning, because the header may carry a parameter, as in "text/event-stream;
// charset=utf-8".
bool isEventStream(const QNetworkReply& reply)
{
    return reply.header(QNetworkRequest::ContentTypeHeader).toString().startsWith(QLatin1String("text/event-stream"));
}

} // namespace

QCoro::Task<QString> Engine::chat(std::vector<Message> messages, nlohmann::ordered_json schema)
{
    const ChatReply reply = co_await chatReply(std::move(messages), std::move(schema));
    co_return reply.content;
}

void Engine::abortChat()
{
    if (!chatInFlight_)
        return;
    // Set at once although the abort is queued, so chatReply ends as cancelled at its next check
    // even if more data arrives before the abort runs.
    chatAborted_ = true;
    // Aborting here would resume the waiting request inside the caller's own call.
    QMetaObject::invokeMethod(chatInFlight_.data(), &QNetworkReply::abort, Qt::QueuedConnection);
}

// The parameters are taken by value because they must live in the coroutine frame while it is
// suspended, after the caller's own objects may be gone.
QCoro::Task<ChatReply> Engine::chatReply(std::vector<Message> messages, nlohmann::ordered_json schema,
                                         ChatProgress onContent)
{
    if (!port_)
        throw QuibError(QStringLiteral("La IA no está cargada"));

    nlohmann::ordered_json body;
    body["messages"] = nlohmann::ordered_json::array();
    for (const Message& message : messages)
        body["messages"].push_back({{"role", message.role.toStdString()}, {"content", message.content.toStdString()}});
    body["temperature"] = 0.6;
    body["top_p"] = 0.9;
    body["max_tokens"] = kReplyTokens;
    body["response_format"] = {{"type", "json_schema"},
                               {"json_schema", {{"name", "quib"}, {"strict", true}, {"schema", std::move(schema)}}}};
    body["stream"] = true;

    QNetworkRequest request = localRequest(*port_, QStringLiteral("/v1/chat/completions"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Invalid UTF-8 in a message is replaced with U+FFFD; the default handler would throw instead.
    const std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    ReplyPtr reply(http_.post(request, QByteArray::fromStdString(text)));
    chatInFlight_ = reply.get();
    // Cleared for each request, or an abort of the previous one would cancel this one too.
    chatAborted_ = false;
    const std::weak_ptr<int> life = life_;
    // Clears the pointer on every way out, exceptions included. The engine may be destroyed during
    // a wait, so its member is touched only while life has not expired.
    struct InFlight {
        ~InFlight()
        {
            if (!life.expired())
                engine->chatInFlight_.clear();
        }
        Engine* engine;
        std::weak_ptr<int> life;
    } inFlight{this, life};

    // The answer is read as it arrives, within one time limit for the whole of it.
    const qint64 deadlineMs = clock_.monotonicMs() + kChatLimit.count();
    ChatStream stream;
    QByteArray whole;
    for (;;) {
        const qint64 leftMs = deadlineMs - clock_.monotonicMs();
        const bool inTime =
            leftMs > 0 && co_await ReplyWait(reply.get(), ReplyWait::Until::Data, &clock_, Millis(leftMs));
        // life is tested first because chatAborted_ belongs to the engine. Both come before the
        // time and status checks, so an aborted request is reported as cancelled and not as a
        // network failure.
        if (life.expired() || chatAborted_)
            throw TurnCancelled();
        if (!inTime) {
            reply->abort();
            throw QuibError(QStringLiteral("La IA tardó demasiado en responder"));
        }
        // No status is known if the connection failed before the headers; the loop then goes on
        // until the reply is finished and the failure is reported below.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() != 200) {
            reply->abort();
            throw QuibError(QStringLiteral("La IA respondió %1").arg(status.toInt()));
        }
        const QByteArray bytes = reply->readAll();
        if (status.isValid() && isEventStream(*reply)) {
            if (stream.feed(bytes) && onContent)
                onContent(stream.content());
            // The listener may have aborted the request.
            if (life.expired() || chatAborted_)
                throw TurnCancelled();
        } else {
            whole += bytes;
        }
        // Tested after readAll, so bytes that arrive together with the end are still taken.
        if (reply->isFinished())
            break;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw QuibError(reply->errorString());
    if (!isEventStream(*reply))
        co_return wholeAnswer(whole);
    // An error sent inside the stream is more precise than a connection error, so it is reported
    // first.
    if (stream.error())
        throw QuibError(QStringLiteral("La IA respondió con un error: %1").arg(*stream.error()));
    // A stream cut off before its end: broken off, it is no answer; ended early, what arrived is
    // an unfinished one.
    if (reply->error() != QNetworkReply::NoError && !stream.finished())
        throw QuibError(reply->errorString());
    ChatReply out = stream.reply();
    out.cut = out.cut || !stream.finished();
    co_return out;
}

} // namespace quib
