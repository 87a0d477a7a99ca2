// How long a conversation is in the model's own tokens, asked of the running server.
#include "app/services/engine/engine.h"

#include "app/services/engine/reply_wait.h"
#include "app/services/errors.h"

namespace quib {

namespace {

// What ChatML-style templates add around each message ("<|im_start|>role\n" … "<|im_end|>\n")
// and before the reply, with room to spare; used only when the server cannot apply its own.
constexpr int kTemplateTokensPerMessage = 8;

nlohmann::ordered_json messagesJson(const std::vector<Message>& messages)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const Message& message : messages)
        out.push_back({{"role", message.role.toStdString()}, {"content", message.content.toStdString()}});
    return out;
}

} // namespace

QCoro::Task<std::optional<nlohmann::json>> Engine::postLocal(QString path, nlohmann::ordered_json body)
{
    if (!port_)
        throw QuibError(QStringLiteral("La IA no está cargada"));
    if (missingEndpoints_.contains(path))
        co_return std::nullopt;
    QNetworkRequest request = localRequest(*port_, path);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    ReplyPtr reply(http_.post(request, QByteArray::fromStdString(text)));
    const bool finished = co_await ReplyWait(reply.get(), ReplyWait::Until::Finished, &clock_, kTokenizeLimit);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 404)
        missingEndpoints_.insert(path);   // a server without it: not asked again
    if (!finished || status != 200)
        co_return std::nullopt;
    auto answer = nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
    if (answer.is_discarded() || !answer.is_object())
        co_return std::nullopt;
    co_return answer;
}

QCoro::Task<int> Engine::promptTokens(std::vector<Message> messages)
{
    // Exact: the server's chat template, then its tokenizer. A server without the template
    // endpoint gets the contents with a fixed allowance per message.
    QString prompt;
    int allowance = 0;
    // Bodies built apart: g++ 12 mishandles braced lists inside a co_await expression.
    nlohmann::ordered_json templateBody;
    templateBody["messages"] = messagesJson(messages);
    const QString templatePath = QStringLiteral("/apply-template");
    const auto templated = co_await postLocal(templatePath, std::move(templateBody));
    if (templated && templated->contains("prompt") && (*templated)["prompt"].is_string()) {
        prompt = QString::fromStdString((*templated)["prompt"].get<std::string>());
    } else {
        QStringList contents;
        for (const Message& message : messages)
            contents << message.content;
        prompt = contents.join(QLatin1Char('\n'));
        allowance = kTemplateTokensPerMessage * int(messages.size() + 1);
    }
    nlohmann::ordered_json tokenizeBody;
    tokenizeBody["content"] = prompt.toStdString();
    const QString tokenizePath = QStringLiteral("/tokenize");
    const auto tokens = co_await postLocal(tokenizePath, std::move(tokenizeBody));
    if (tokens && tokens->contains("tokens") && (*tokens)["tokens"].is_array())
        co_return int((*tokens)["tokens"].size()) + allowance;
    // No tokenizer at hand: two bytes per token is more than any of these models use for
    // ordinary text.
    co_return int(prompt.toUtf8().size() / 2) + allowance;
}

} // namespace quib
