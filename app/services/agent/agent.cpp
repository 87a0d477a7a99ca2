#include "app/services/agent/agent.h"

#include "app/platform/clock.h"
#include "app/platform/interrupt.h"
#include "app/services/agent/agent_controller.h"
#include "app/services/agent/agent_reply.h"
#include "app/services/agent/turn_messages.h"
#include "app/services/engine/engine.h"
#include "app/services/errors.h"
#include "app/services/memory_book.h"
#include "app/services/settings.h"

namespace quib {

using nlohmann::ordered_json;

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
    outsideTextSeen = false;
}

void Agent::stop()
{
    powerOffTimer_.reset();
    turnStop_->fire();
    engine_.abortChat();
}

void Agent::_checkStopped() const
{
    if (turnStop_->fired())
        throw TurnCancelled();
}

QCoro::Task<> Agent::_pause(Millis delay)
{
    const bool whole = co_await sleepUnless(clock_, delay, turnStop_);
    if (!whole)
        throw TurnCancelled();
}

QCoro::Task<> Agent::handle(QString text)
{
    // Every wait below checks this turn's own stop: a later turn has a stop of its own.
    const std::shared_ptr<Interrupt> stop = turnStop_ = std::make_shared<Interrupt>();
    const auto checkStopped = [&stop] {
        if (stop->fired())
            throw TurnCancelled();
    };
    // Answered from the facts themselves: a model may leave some out or add its own.
    if (memory_book::isRecallQuestion(text)) {
        const QString answer = memory_book::recallAnswer(settings_.memory);
        co_await controller_.say(answer);
        checkStopped();
        _remember(_request(text), answer);
        co_return;
    }

    controller_.setThinking(true);

    const Message request = _request(text);
    TurnMessages messages = _conversation(request);
    Engine& engine = engine_;
    const TurnMessages::Counter count = [&engine](std::vector<Message> m) {
        return engine.promptTokens(std::move(m));
    };

    allowedOnce.clear();
    outsideTextSeen = false;
    QString lastSaid;
    try {
        for (int step = 0; step < kMaxSteps; ++step) {
            const ordered_json& schema = _schema();
            // A prompt longer than the context would lose its start (the system prompt first).
            co_await messages.fit(Engine::kPromptBudgetTokens, count);
            checkStopped();
            const ChatReply answer = co_await engine_.chatReply(messages.messages(), schema);
            checkStopped();
            const AgentReply reply = parseReply(answer);
            messages.addReply(answer.content);

            if (!reply.say.isEmpty()) {
                controller_.setThinking(false);
                co_await controller_.say(reply.say);
                checkStopped();
                lastSaid = reply.say;
            }

            QStringList results;
            for (const ordered_json& action : reply.actions) {
                const QString type = textMember(action, "type", QStringLiteral("none"));
                const QString arg = textMember(action, "arg", QString()).trimmed();
                const QString result = co_await _run(type, arg);
                checkStopped();
                if (!result.isEmpty())
                    results << result;
            }
            if (!reply.keepGoing || results.isEmpty())
                break;

            controller_.setThinking(true);
            // After the last step this message is never sent: the turn ends there.
            messages.addResults(results);
        }
    } catch (...) {
        controller_.setThinking(false);
        throw;
    }
    controller_.setThinking(false);
    _remember(request, lastSaid);
}

TurnMessages Agent::_conversation(const Message& request) const
{
    const size_t firstSent = history.size() > size_t(kHistorySent) ? history.size() - kHistorySent : 0;
    return TurnMessages({QStringLiteral("system"), _system()},
                        std::vector<Message>(history.begin() + qsizetype(firstSent), history.end()),
                        request);
}

void Agent::_remember(Message request, const QString& lastSaid)
{
    history.push_back(std::move(request));
    history.push_back({QStringLiteral("assistant"), lastSaid.isEmpty() ? QStringLiteral("Hecho.") : lastSaid});
    if (history.size() > size_t(kHistoryKept))
        history.erase(history.begin(), history.end() - kHistoryKept);
}

} // namespace quib
