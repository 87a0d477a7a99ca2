#include "app/services/engine/engine.h"

#include "app/services/engine/reply_wait.h"
#include "app/services/errors.h"

namespace quib {

namespace {

int intAt(const nlohmann::json& answer, const char* pointer)
{
    const auto at = nlohmann::json::json_pointer(pointer);
    return answer.contains(at) && answer.at(at).is_number_integer() ? answer.at(at).get<int>() : -1;
}

} // namespace

QCoro::Task<QString> Engine::chat(std::vector<Message> messages, nlohmann::ordered_json schema)
{
    const ChatReply reply = co_await chatReply(std::move(messages), std::move(schema));
    co_return reply.content;
}

QCoro::Task<ChatReply> Engine::chatReply(std::vector<Message> messages, nlohmann::ordered_json schema)
{
    if (!port_)
        throw QuibError(QStringLiteral("La IA no está cargada"));

    nlohmann::ordered_json body;
    body["messages"] = nlohmann::ordered_json::array();
    for (const Message& message : messages)
        body["messages"].push_back({{"role", message.role.toStdString()},
                                    {"content", message.content.toStdString()}});
    body["temperature"] = 0.6;
    body["top_p"] = 0.9;
    body["max_tokens"] = kReplyTokens;
    body["response_format"] = {
        {"type", "json_schema"},
        {"json_schema", {{"name", "quib"}, {"strict", true}, {"schema", std::move(schema)}}}};

    QNetworkRequest request = localRequest(*port_, QStringLiteral("/v1/chat/completions"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    ReplyPtr reply(http_.post(request, QByteArray::fromStdString(text)));
    const quint64 aborts = trackChat(reply.get());
    const bool inTime = co_await ReplyWait(reply.get(), ReplyWait::Until::Finished, &clock_, kChatLimit);
    if (aborts != chatAborts_)
        throw TurnCancelled();
    if (!inTime)
        throw QuibError(QStringLiteral("La IA tardó demasiado en responder"));

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw QuibError(reply->errorString());
    if (status.toInt() != 200)
        throw QuibError(QStringLiteral("La IA respondió %1").arg(status.toInt()));

    // The bytes are UTF-8 whatever charset the answer declares.
    const auto answer = nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
    if (answer.is_discarded())
        throw QuibError(QStringLiteral("La respuesta de la IA no es JSON válido"));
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
    co_return out;
}

quint64 Engine::trackChat(QNetworkReply* reply)
{
    chatInFlight_ = reply;
    return chatAborts_;
}

void Engine::abortChat()
{
    ++chatAborts_;
    // abort() finishes the reply at once, and its waiter may resume inside this call.
    if (const QPointer<QNetworkReply> reply = std::exchange(chatInFlight_, nullptr))
        reply->abort();
}

} // namespace quib
