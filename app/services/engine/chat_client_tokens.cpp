// How long a conversation is in the model's own tokens, asked of the running server.
#include "app/services/engine/chat_client.h"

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

QCoro::Task<int> ChatClient::promptTokens(std::vector<Message> messages)
{
    // Exact: the server's chat template, then its tokenizer. A server without the template
    // endpoint gets the contents with a fixed allowance per message.
    QString prompt;
    int allowance = 0;
    // Bodies built apart: g++ 12 mishandles braced lists inside a co_await expression.
    nlohmann::ordered_json templateBody;
    templateBody["messages"] = messagesJson(messages);
    const QString templatePath = QStringLiteral("/apply-template");
    const auto templated = co_await postJson(templatePath, std::move(templateBody));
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
    const auto tokens = co_await postJson(tokenizePath, std::move(tokenizeBody));
    if (tokens && tokens->contains("tokens") && (*tokens)["tokens"].is_array())
        co_return int((*tokens)["tokens"].size()) + allowance;
    // No tokenizer at hand: two bytes per token is more than any of these models use for
    // ordinary text.
    co_return int(prompt.toUtf8().size() / 2) + allowance;
}

} // namespace quib
