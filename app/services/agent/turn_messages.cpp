/*
 * Keeps one turn's conversation as a flat vector of messages and shrinks it in place when it is
 * too long for the model. fit() measures, lets giveUpSomething() make a single cut and measures
 * again, so no more is lost than the budget asks. The uncut results are kept beside the messages,
 * each list with the index of the message it fills; that lets a cut rebuild its message, and it
 * means that erasing history has to shift those indexes.
 */
#include "app/services/agent/turn_messages.h"

#include "app/services/errors.h"

namespace quib {

namespace {

// The start of `text` up to a word boundary near `limit` characters, marked as cut.
QString shortened(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    QString head = text.left(limit);
    const qsizetype space = head.lastIndexOf(QLatin1Char(' '));
    // A space in the first half is ignored, so that one very long word cannot cost most of the
    // text: with a limit of 300 the cut moves back only to a space after position 150.
    if (space > limit / 2)
        head.truncate(space);
    return head + QStringLiteral(" […]");
}

} // namespace

QString resultsMessage(const QStringList& results)
{
    return QStringLiteral("Resultado de tus acciones:\n") + results.join(QLatin1Char('\n'))
           + QStringLiteral("\nAhora responde al usuario con esta información (continue=false "
                            "salvo que aún necesites otra acción).");
}

TurnMessages::TurnMessages(Message system, std::vector<Message> history, Message request)
    : historyCount_(history.size())
{
    messages_.reserve(history.size() + 2);
    messages_.push_back(std::move(system));
    for (Message& entry : history)
        messages_.push_back(std::move(entry));
    messages_.push_back(std::move(request));
}

void TurnMessages::addReply(const QString& content)
{
    messages_.push_back({QStringLiteral("assistant"), content});
}

void TurnMessages::addResults(const QStringList& results)
{
    // The index is read before the push, so it is that of the message added next.
    results_.push_back({messages_.size(), results});
    messages_.push_back({QStringLiteral("user"), resultsMessage(results)});
}

bool TurnMessages::cutFurther(Results& r, Cut to)
{
    if (r.cut >= to)
        return false;
    r.cut = to;
    QStringList kept;
    bool changed = false;
    for (const QString& result : r.results) {
        const bool isLong = result.size() > kShortResultChars;
        // Starts from the full results each time, so the second cut never works on text that was
        // already shortened.
        kept << (!isLong ? result : to == Cut::all ? kLeftOut : shortened(result, kShortResultChars));
        changed = changed || isLong;
    }
    if (changed)
        messages_[r.index].content = resultsMessage(kept);
    return changed;
}

bool TurnMessages::giveUpSomething()
{
    if (historyCount_ > 0) {
        // Whole exchanges: a user entry goes with the answer after it.
        size_t drop = 1;
        if (historyCount_ > 1 && messages_[2].role == QLatin1String("assistant"))
            drop = 2;
        // The system prompt stays at index 0, so the oldest entry is at 1. With one exchange of
        // two entries, results at index 5 move to 3.
        messages_.erase(messages_.begin() + 1, messages_.begin() + 1 + qsizetype(drop));
        historyCount_ -= drop;
        for (Results& r : results_)
            r.index -= drop;
        return true;
    }
    if (results_.empty())
        return false;
    const auto newest = results_.end() - 1;
    // The level is the outer loop: every earlier step is cut to its start before the first of them
    // is left out.
    for (const Cut to : {Cut::start, Cut::all})
        for (auto r = results_.begin(); r != newest; ++r)
            if (cutFurther(*r, to))
                return true;
    return cutFurther(*newest, Cut::start);
}

QCoro::Task<> TurnMessages::fit(int budgetTokens, Counter count)
{
    for (;;) {
        const int tokens = co_await count(messages_);
        if (tokens <= budgetTokens)
            co_return;
        if (!giveUpSomething())
            throw QuibError(QStringLiteral("La conversación no cabe en la memoria de la IA (%1 de %2 tokens)")
                                .arg(tokens)
                                .arg(budgetTokens));
    }
}

} // namespace quib
