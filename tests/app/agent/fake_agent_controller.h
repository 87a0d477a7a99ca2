#pragma once

#include "app/services/agent/agent_controller.h"

#include <QStringList>

#include <deque>
#include <vector>

namespace quib::test {

// Records what the agent asks of the controller; consent answers come from a script.
class FakeAgentController final : public AgentController {
public:
    struct Ask {
        QString target;
        QString verb;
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
    QCoro::Task<Consent> askConsent(QString target, QString verb) override
    {
        asks.push_back({target, verb});
        Consent answer = Consent::no;  // an unscripted question is refused
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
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
    QStringList said;
    QStringList events;   // thinking / idle / say:… in call order
    std::vector<Ask> asks;
    std::deque<Consent> answers;
    std::vector<int> timers;
    int settingsOpened = 0;
    int powerOffs = 0;
};

} // namespace quib::test
