/*
 * Turns a growing reply into whole sentences: more() gets the full content on every call and moves
 * one offset through the kept text, and rest() matches the final text against what lies before
 * that offset.
 */
#include "app/services/agent/say_stream.h"

#include "app/services/agent/agent_reply.h"
#include "app/services/agent/sentences.h"

namespace quib {

QStringList SayStream::more(const QString& contentSoFar)
{
    QStringList out;
    const auto say = sayArrived(contentSoFar);
    // The text already handed out stays as it was: a reply only grows.
    if (!say || !say->text.startsWith(say_.left(handed_)))
        return out;
    say_ = say->text;
    for (const qsizetype end : sentenceEnds(say_, say->closed ? TextEnd::closed : TextEnd::open)) {
        if (end <= handed_)
            continue;
        const QString sentence = say_.mid(handed_, end - handed_).trimmed();
        handed_ = end;
        if (!sentence.isEmpty())
            out << sentence;
    }
    return out;
}

QString SayStream::rest(const QString& finalSay) const
{
    const QString done = handedOut();
    const QString whole = finalSay.trimmed();
    // Before anything was handed out `done` is empty, so the whole final text comes back.
    if (!whole.startsWith(done))
        return {};
    return whole.mid(done.size()).trimmed();
}

} // namespace quib
