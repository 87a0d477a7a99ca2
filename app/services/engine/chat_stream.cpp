/*
 * Turns the bytes of an event stream into growing text and a final ChatReply. feed cuts them into
 * lines for takeLine, which gathers the text and notes the end, an error and the token figures.
 * Nothing resets this state, so each request needs an instance of its own.
 */
#include "app/services/engine/chat_stream.h"

#include <nlohmann/json.hpp>

namespace quib {

namespace {

int intAt(const nlohmann::json& event, const char* pointer)
{
    const auto at = nlohmann::json::json_pointer(pointer);
    return event.contains(at) && event.at(at).is_number_integer() ? event.at(at).get<int>() : -1;
}

} // namespace

bool ChatStream::feed(const QByteArray& bytes)
{
    pending_ += bytes;
    bool grew = false;
    qsizetype end = 0;
    // Only whole lines are taken; the rest waits for the next call. A newline byte never occurs
    // inside a multibyte UTF-8 character, so the cut cannot split one.
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QByteArray line = pending_.left(end).trimmed();
        pending_.remove(0, end + 1);
        // takeLine is called first: the other way round, || would skip the remaining lines once
        // one had grown the content.
        grew = takeLine(line) || grew;
    }
    if (grew)
        content_ = QString::fromUtf8(utf8_);
    return grew;
}

bool ChatStream::takeLine(const QByteArray& line)
{
    // Comments (":" keep-alives), event names and blank separators carry no content.
    if (!line.startsWith("data:"))
        return false;
    const QByteArray data = line.mid(5).trimmed();
    if (data == "[DONE]") {
        finished_ = true;
        return false;
    }
    const auto event = nlohmann::json::parse(data.toStdString(), nullptr, false);
    if (!event.is_object())
        return false;
    if (event.contains("error")) {
        const auto& error = event["error"];
        const auto message = error.is_object() ? error.value("message", std::string()) : error.dump();
        error_ = QString::fromStdString(message.empty() ? error.dump() : message);
        finished_ = true;
        return false;
    }
    // Read before the choices are checked, because the event with the usage may have an empty
    // "choices" list. A -1 does not overwrite a figure already known.
    if (const int prompt = intAt(event, "/usage/prompt_tokens"); prompt >= 0)
        promptTokens_ = prompt;
    if (const int evaluated = intAt(event, "/timings/prompt_n"); evaluated >= 0)
        promptEvaluated_ = evaluated;
    const auto choice = nlohmann::json::json_pointer("/choices/0");
    if (!event.contains(choice) || !event.at(choice).is_object())
        return false;
    const auto& first = event.at(choice);
    // Events before the last usually carry null here, hence the string test. Text in the same
    // event is still taken below.
    if (const auto reason = first.find("finish_reason"); reason != first.end() && reason->is_string()) {
        finished_ = true;
        cut_ = *reason == "length";
    }
    const auto piece = nlohmann::json::json_pointer("/delta/content");
    if (!first.contains(piece) || !first.at(piece).is_string())
        return false;
    const auto& text = first.at(piece).get_ref<const std::string&>();
    utf8_ += text;
    return !text.empty();
}

ChatReply ChatStream::reply() const
{
    ChatReply out;
    out.content = content_.trimmed();
    out.cut = cut_;
    out.promptTokens = promptTokens_;
    out.promptEvaluated = promptEvaluated_;
    return out;
}

} // namespace quib
