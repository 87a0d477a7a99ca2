#pragma once

#include "app/services/agent/agent_controller.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace quib::test {

// Records what the agent asks of the controller; consent answers come from a script.
class FakeAgentController final : public AgentController {
public:
    struct Ask {
        QString target;
        QString verb;
        QString detail;
    };

    void setThinking(bool on) override
    {
        thinking.push_back(on);
        events << (on ? QStringLiteral("thinking") : QStringLiteral("idle"));
    }
    QCoro::Task<> say(QString text) override
    {
        said << text;
        events << QStringLiteral("say:") + text;
        co_return;
    }
    // A streamed reply: each sentence as it was handed over, then the wait for all of them.
    void sayPart(QString sentence) override
    {
        parts << sentence;
        events << QStringLiteral("part:") + sentence;
        if (onPart)
            onPart();
    }
    QCoro::Task<> sayParts() override
    {
        said << parts.join(QLatin1Char(' '));
        parts.clear();
        events << QStringLiteral("parts");
        if (onParts)
            onParts();
        co_return;
    }
    QCoro::Task<Consent> askConsent(QString target, QString verb) override
    {
        asks.push_back({target, verb, {}});
        if (onAsk)
            onAsk();
        Consent answer = Consent::no; // an unscripted question is refused
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<Consent> confirmStep(QString target, QString verb, QString detail) override
    {
        confirms.push_back({target, verb, detail});
        Consent answer = Consent::no;
        if (!confirmAnswers.empty()) {
            answer = confirmAnswers.front();
            confirmAnswers.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<bool> showClickTarget(QRectF boxPt) override
    {
        clickTargets.push_back(boxPt);
        co_return clickGoesAhead;
    }
    void startTimer(int minutes) override { timers.push_back(minutes); }
    QCoro::Task<> openSettings() override
    {
        ++settingsOpened;
        co_return;
    }
    QCoro::Task<> powerOff() override
    {
        ++powerOffs;
        co_return;
    }

    std::vector<bool> thinking;
    QStringList said;              // whole replies (of say, or of all parts of a streamed one)
    QStringList parts;             // sentences of the streamed reply under way
    std::function<void()> onPart;  // runs as each sentence is handed over
    std::function<void()> onParts; // runs as the agent waits for a streamed reply's speech
    QStringList events;            // thinking / idle / say:… / part:… / parts in call order
    std::vector<Ask> asks;
    std::function<void()> onAsk; // runs as each question is asked
    std::deque<Consent> answers;
    std::vector<Ask> confirms;
    std::deque<Consent> confirmAnswers;
    std::vector<QRectF> clickTargets;
    bool clickGoesAhead = true;
    std::vector<int> timers;
    int settingsOpened = 0;
    int powerOffs = 0;
};

} // namespace quib::test
