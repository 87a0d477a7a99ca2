#pragma once

#include "app/services/engine/message.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace quib {

// The conversation of one turn as it goes to the model: the system prompt, earlier exchanges,
// the user's request, then per step the model's reply and the results of its actions. Knows
// what can be given up when the conversation outgrows the model's context.
class TurnMessages {
public:
    // Results longer than this are what shortening cuts (screen texts, mostly).
    static constexpr qsizetype kShortResultChars = 300;
    // What is left of such a result when even its start has to go.
    static inline const QString kLeftOut = QStringLiteral("[…]");

    TurnMessages(Message system, std::vector<Message> history, Message request);

    const std::vector<Message>& messages() const { return messages_; }
    void addReply(const QString& content);
    // Adds the user message that hands the results of a step's actions to the model.
    void addResults(const QStringList& results);

    // Makes the conversation fit `budgetTokens` as measured by `count`, giving up, in this
    // order: the oldest earlier exchanges; the long results of earlier steps (oldest first),
    // first cut to their start, then left out; the long results of the newest step cut to their
    // start. The system prompt and the request are never touched. Throws QuibError when even
    // that is not enough.
    using Counter = std::function<QCoro::Task<int>(std::vector<Message>)>;
    QCoro::Task<> fit(int budgetTokens, Counter count);

    // One cut of the order above; false when there is nothing left to give up.
    bool giveUpSomething();

private:
    enum class Cut { none, start, all };
    struct Results {
        size_t index;         // of its message
        QStringList results;  // as the actions gave them
        Cut cut = Cut::none;
    };
    // Cuts the long results of `r` one step further; false when none changed.
    bool cutFurther(Results& r, Cut to);

    std::vector<Message> messages_;
    size_t historyCount_;     // earlier exchanges right after the system prompt
    std::vector<Results> results_;
};

// The user message that hands action results to the model.
QString resultsMessage(const QStringList& results);

} // namespace quib
