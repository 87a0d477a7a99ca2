#pragma once

#include <QString>
#include <QStringList>

namespace quib {

// Follows the "say" text of a reply while the reply arrives and hands out each of its sentences
// once, as soon as it is whole; at the end, gives what of the final text is still to be said.
class SayStream {
public:
    // The sentences completed since the last call, given the reply's content so far.
    QStringList more(const QString& contentSoFar);
    // What of `finalSay` (the reply's text to say once it is complete) has not been handed out,
    // trimmed. Empty when `finalSay` does not go on from what was handed out: nothing is said
    // twice.
    QString rest(const QString& finalSay) const;
    // Everything handed out so far, trimmed.
    QString handedOut() const { return say_.left(handed_).trimmed(); }
    bool started() const { return !handedOut().isEmpty(); }

private:
    QString say_;
    qsizetype handed_ = 0;
};

} // namespace quib
