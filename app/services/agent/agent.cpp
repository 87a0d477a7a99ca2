#include "app/services/agent/agent.h"

#include "app/platform/clock.h"
#include "app/platform/interrupt.h"
#include "app/services/agent/agent_controller.h"
#include "app/services/agent/agent_reply.h"
#include "app/services/agent/say_stream.h"
#include "app/services/agent/turn_messages.h"
#include "app/services/engine/engine.h"
#include "app/services/errors.h"
#include "app/services/memory_book.h"
#include "app/services/settings.h"

namespace quib {

using nlohmann::ordered_json;

namespace {

// A reply that broke after part of it was said: the user heard an answer, the log gets why it
// went no further.
void logFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        reportFailure(u"turno", error);
    } catch (...) {
    }
}

} // namespace

Agent::Agent(Engine& engine, Settings& settings, AgentController& controller, Clock& clock,
             QNetworkAccessManager& network)
    : engine_(engine), settings_(settings), controller_(controller), clock_(clock), network_(network)
{
}

// The header only declares TimerHandle, so the destructor is defined here, where unique_ptr can
// see the whole type.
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
    const TurnMessages::Counter count = [&engine](std::vector<Message> m) { return engine.promptTokens(std::move(m)); };

    allowedOnce.clear();
    outsideTextSeen = false;
    QString lastSaid;
    try {
        for (int step = 0; step < kMaxSteps; ++step) {
            // A prompt longer than the context would lose its start (the system prompt first).
            const int budget = co_await engine_.promptBudgetTokens();
            checkStopped();
            co_await messages.fit(budget, count);
            checkStopped();
            const StepReply asked = co_await _ask(messages);
            checkStopped();
            if (!asked.said.isEmpty())
                lastSaid = asked.said;
            if (!asked.reply)
                break; // what was said of a broken reply stands; nothing of it is acted on
            const AgentReply& reply = *asked.reply;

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

QCoro::Task<Agent::StepReply> Agent::_ask(TurnMessages& messages)
{
    SayStream stream;
    AgentController& controller = controller_;
    bool spoke = false;
    const auto sayWhole = [&spoke, &controller](const QStringList& sentences) {
        for (const QString& sentence : sentences) {
            if (!std::exchange(spoke, true))
                controller.setThinking(false);
            controller.sayPart(sentence);
        }
    };
    StepReply out;
    std::exception_ptr failure;
    try {
        const ChatReply answer = co_await engine_.chatReply(
            messages.messages(), _schema(), [&](const QString& soFar) { sayWhole(stream.more(soFar)); });
        out.reply = parseReply(answer);
        messages.addReply(answer.content);
    } catch (const TurnCancelled&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !spoke)
        std::rethrow_exception(failure);
    if (failure)
        logFailure(failure);
    QString said = stream.handedOut();
    if (out.reply) {
        // What the stream handed out is said already; only the rest follows.
        const QString rest = stream.rest(out.reply->say);
        if (!rest.isEmpty()) {
            if (!spoke)
                controller_.setThinking(false);
            controller_.sayPart(rest);
            said = (said + QLatin1Char(' ') + rest).trimmed();
        }
    }
    if (!said.isEmpty())
        co_await controller_.sayParts();
    out.said = said;
    co_return out;
}

TurnMessages Agent::_conversation(const Message& request) const
{
    const size_t firstSent = history.size() > size_t(kHistorySent) ? history.size() - kHistorySent : 0;
    return TurnMessages({QStringLiteral("system"), _system()},
                        std::vector<Message>(history.begin() + qsizetype(firstSent), history.end()), request);
}

void Agent::_remember(Message request, const QString& lastSaid)
{
    history.push_back(std::move(request));
    history.push_back({QStringLiteral("assistant"), lastSaid.isEmpty() ? QStringLiteral("Hecho.") : lastSaid});
    // Each turn adds two entries, so 18 are cut back to the newest 16 and the exchanges stay in
    // pairs.
    if (history.size() > size_t(kHistoryKept))
        history.erase(history.begin(), history.end() - kHistoryKept);
}

} // namespace quib
