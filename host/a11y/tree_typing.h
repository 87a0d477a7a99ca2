#pragma once

#include "host/a11y/tree_reader.h"

#include <QCoroTask>

namespace quib {

// Types into another application's focused field by setting its text through the tree
// (EditableText), which delivers every character exactly ("ñandú ¿Qué tal? 😀"), unlike
// synthetic keys under a keyboard layout that lacks them. The text is read back: where the field
// answered yes and changed nothing (a browser's page does), or changed it otherwise, nothing of
// it stays and the caller types with keys. Main thread only.
class TreeTyping {
public:
    TreeTyping(AtspiBus& bus, TreeReader& tree);

    enum class Outcome {
        Typed,    // the field now holds the text where the caret or selection was
        NotTaken, // no focused field in that window, or it did not take the text: nothing changed
        Spoiled,  // it changed otherwise and could not be put back
    };
    // `mustBeSure`: only in a window that is surely the one wanted (the consented application's).
    QCoro::Task<Outcome> type(WindowFacts window, QString text, bool mustBeSure);

private:
    AtspiBus& bus_;
    TreeReader& tree_;
};

// Whether `after` is `before` with `typed` put in at one place: with nothing of it lost, or
// over a selection (some part of `before`) when `overSelection`. Offsets are not compared: toolkits count them in
// characters or in UTF-16 units, and the text alone tells whether the field took it.
bool holdsTyped(const QString& before, const QString& after, const QString& typed, bool overSelection);

} // namespace quib
