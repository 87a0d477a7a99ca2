#include "app/services/agent/agent.h"

#include "app/platform/clock.h"
#include "app/services/agent/agent_controller.h"
#include "app/services/engine/engine.h"
#include "app/services/errors.h"

namespace quib {

namespace {

using nlohmann::ordered_json;

// One model reply, with its members checked for type.
struct Reply {
    QString say;
    std::vector<ordered_json> actions;
    bool keepGoing = false;
};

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

QString textMember(const ordered_json& object, const char* name, const QString& absent)
{
    const ordered_json* value = member(object, name);
    if (!value)
        return absent;
    if (!value->is_string())
        throw wrongMember(name);
    return QString::fromStdString(value->get_ref<const std::string&>());
}

Reply parseReply(const QString& text)
{
    const ordered_json json = ordered_json::parse(text.toStdString(), nullptr, false);
    // A model that answers in prose is simply spoken.
    if (json.is_discarded() || !json.is_object())
        return Reply{text.trimmed(), {}, false};

    Reply reply;
    reply.say = textMember(json, "say", QString()).trimmed();
    if (const ordered_json* actions = member(json, "actions")) {
        if (!actions->is_array())
            throw wrongMember("actions");
        for (const ordered_json& action : *actions) {
            if (!action.is_object())
                throw wrongMember("actions");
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

QString resultsMessage(const QStringList& results)
{
    return QStringLiteral("Resultado de tus acciones:\n") + results.join(QLatin1Char('\n'))
           + QStringLiteral("\nAhora responde al usuario con esta información (continue=false "
                            "salvo que aún necesites otra acción).");
}

} // namespace

Agent::Agent(Engine& engine, Settings& settings, AgentController& controller, Clock& clock,
             QNetworkAccessManager& network)
    : engine_(engine), settings_(settings), controller_(controller), clock_(clock), network_(network)
{
}

Agent::~Agent() = default;

void Agent::clearHistory()
{
    history.clear();
    allowedOnce.clear();
    screenRead = false;
}

QCoro::Task<> Agent::handle(QString text)
{
    controller_.setThinking(true);

    std::vector<Message> messages;
    messages.reserve(size_t(kHistorySent) + 2 * size_t(kMaxSteps) + 2);
    messages.push_back({QStringLiteral("system"), _system()});
    const size_t firstSent = history.size() > size_t(kHistorySent) ? history.size() - kHistorySent : 0;
    messages.insert(messages.end(), history.begin() + qsizetype(firstSent), history.end());
    messages.push_back({QStringLiteral("user"), text});

    allowedOnce.clear();
    screenRead = false;
    QString lastSaid;
    try {
        for (int step = 0; step < kMaxSteps; ++step) {
            const ordered_json& schema = _schema();
            const QString replyText = co_await engine_.chat(messages, schema);
            const Reply reply = parseReply(replyText);
            messages.push_back({QStringLiteral("assistant"), replyText});

            if (!reply.say.isEmpty()) {
                controller_.setThinking(false);
                co_await controller_.say(reply.say);
                lastSaid = reply.say;
            }

            QStringList results;
            for (const ordered_json& action : reply.actions) {
                const QString type = textMember(action, "type", QStringLiteral("none"));
                const QString arg = textMember(action, "arg", QString()).trimmed();
                const QString result = co_await _run(type, arg);
                if (!result.isEmpty())
                    results << result;
            }
            if (!reply.keepGoing || results.isEmpty())
                break;

            controller_.setThinking(true);
            // After the last step this message is never sent: the turn ends there.
            messages.push_back({QStringLiteral("user"), resultsMessage(results)});
        }
    } catch (...) {
        controller_.setThinking(false);
        throw;
    }
    controller_.setThinking(false);

    history.push_back({QStringLiteral("user"), text});
    history.push_back({QStringLiteral("assistant"), lastSaid.isEmpty() ? QStringLiteral("Hecho.") : lastSaid});
    if (history.size() > size_t(kHistoryKept))
        history.erase(history.begin(), history.end() - kHistoryKept);
}

} // namespace quib
