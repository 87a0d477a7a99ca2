#include "app/services/agent/agent_reply.h"

#include "app/services/errors.h"

#include <QRegularExpression>

namespace quib {

using nlohmann::ordered_json;

namespace {

struct JsonString {
    QString text;
    bool closed = false;
};

// Decodes a JSON string body starting at `from` (just after its opening quote) up to its
// closing quote or the end of `text`. An escape cut in the middle is dropped.
JsonString readJsonString(const QString& text, qsizetype from)
{
    JsonString out;
    qsizetype i = from;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == QLatin1Char('"')) {
            out.closed = true;
            return out;
        }
        if (c != QLatin1Char('\\')) {
            out.text += c;
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
            break;
        const QChar e = text[i + 1];
        switch (e.unicode()) {
        case 'n': out.text += QLatin1Char('\n'); break;
        case 't': out.text += QLatin1Char('\t'); break;
        case 'r': out.text += QLatin1Char('\r'); break;
        case 'b': out.text += QChar(0x08); break;
        case 'f': out.text += QChar(0x0C); break;
        case 'u': {
            if (i + 6 > text.size())
                return out;
            bool ok = false;
            const ushort unit = text.mid(i + 2, 4).toUShort(&ok, 16);
            if (!ok)
                return out;
            out.text += QChar(unit);
            i += 6;
            continue;
        }
        default: out.text += e; break;  // \" \\ \/ and anything else as itself
        }
        i += 2;
    }
    // A lone high surrogate at the cut is half a character.
    if (!out.text.isEmpty() && out.text.back().isHighSurrogate())
        out.text.chop(1);
    return out;
}

QuibError wrongMember(const char* member)
{
    return QuibError(QStringLiteral("La IA respondió con \"%1\" de un tipo inesperado")
                         .arg(QLatin1String(member)));
}

// A member that is absent or null counts as absent; any other type than the expected one
// fails the turn.
const ordered_json* member(const ordered_json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

} // namespace

QString cutAtLastSentenceOrWord(const QString& text)
{
    static const QRegularExpression sentenceEnd(QStringLiteral("[.!?…]+[»\"')\\]]*(?=\\s|$)"));
    qsizetype end = -1;
    for (auto it = sentenceEnd.globalMatch(text); it.hasNext();)
        end = it.next().capturedEnd();
    if (end > 0) {
        const QString sentence = text.left(end).trimmed();
        if (!sentence.isEmpty())
            return sentence;
    }
    const QString trimmed = text.trimmed();
    const qsizetype space = trimmed.lastIndexOf(QRegularExpression(QStringLiteral("\\s")));
    return space < 0 ? QString() : trimmed.left(space).trimmed();
}

std::optional<SayArrived> sayArrived(const QString& text)
{
    if (!text.trimmed().startsWith(QLatin1Char('{')))
        return std::nullopt;
    static const QRegularExpression sayKey(QStringLiteral("\"say\"\\s*:\\s*\""));
    const QRegularExpressionMatch key = sayKey.match(text);
    if (!key.hasMatch())
        return std::nullopt;
    const JsonString say = readJsonString(text, key.capturedEnd());
    return SayArrived{say.text, say.closed};
}

std::optional<QString> sayOfUnfinishedReply(const QString& text)
{
    const auto say = sayArrived(text);
    if (!say)
        return std::nullopt;
    const QString said = say->closed ? say->text.trimmed() : cutAtLastSentenceOrWord(say->text);
    if (said.isEmpty())
        return std::nullopt;
    return said;
}

QString textMember(const ordered_json& object, const char* name, const QString& absent)
{
    const ordered_json* value = member(object, name);
    if (!value)
        return absent;
    if (!value->is_string())
        throw wrongMember(name);
    return QString::fromStdString(value->get_ref<const std::string&>());
}

AgentReply parseReply(const ChatReply& answer)
{
    const QString& text = answer.content;
    const ordered_json json = ordered_json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        // Half a JSON object (the model ran out of tokens): only the words that arrived are
        // said, no action runs, and the user never sees the JSON.
        if (text.startsWith(QLatin1Char('{'))) {
            const auto said = sayOfUnfinishedReply(text);
            if (!said)
                throw QuibError(QStringLiteral("La respuesta de la IA llegó cortada"));
            return AgentReply{*said, {}, false};
        }
        // A model that answers in prose is simply spoken, up to its last full word if cut.
        return AgentReply{answer.cut ? cutAtLastSentenceOrWord(text) : text.trimmed(), {}, false};
    }

    AgentReply reply;
    reply.say = textMember(json, "say", QString()).trimmed();
    if (const ordered_json* actions = member(json, "actions")) {
        if (!actions->is_array())
            throw wrongMember("actions");
        for (const ordered_json& action : *actions) {
            if (!action.is_object())
                throw wrongMember("actions");
            // Checked before any action runs: a reply acts whole or not at all.
            textMember(action, "type", QString());
            textMember(action, "arg", QString());
            reply.actions.push_back(action);
        }
    }
    if (const ordered_json* keepGoing = member(json, "continue")) {
        if (!keepGoing->is_boolean())
            throw wrongMember("continue");
        reply.keepGoing = keepGoing->get<bool>();
    }
    return reply;
}

} // namespace quib
