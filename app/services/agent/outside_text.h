#pragma once

#include <QString>
#include <QStringList>

namespace quib {

// Text that comes from outside (the screen, the names of files) goes to the model as data,
// not as the user's words: between two marks, labelled with where it comes from and as
// possibly holding instructions the user did not give. The marks use characters that are
// taken out of the outside text, so nothing in it can close the block early or open a new one.
inline const QString kOutsideTextBegin = QStringLiteral("⟦INICIO⟧");
inline const QString kOutsideTextEnd = QStringLiteral("⟦FIN⟧");

// A result for the model that carries outside text. It becomes a plain result only through
// the agent, which from then on asks the user before every step that acts: the model may be
// following what it read there.
struct OutsideText {
    QString result;
};

// The result of reading the screen of `app`: the label (which says when the text came from the
// application's accessibility tree), then `text` (held to `maxChars`, "…" added when cut) between
// the marks; "(no se leyó texto)" when there is none.
OutsideText screenTextResult(const QString& app, QString text, qsizetype maxChars, bool fromTree = false);
// Which way a click went: by the thing's own action, or with the pointer where the tree or the
// text recogniser placed it.
enum class ClickWay { Unsaid, TreeAction, PointerOnTree, PointerOnRecognized };
// The result of a click on a screen line: which way it went, the line as it was read, between
// the marks.
OutsideText clickedLineResult(const QString& line, ClickWay way = ClickWay::Unsaid);
// The files a search found, one path a line, between the marks.
OutsideText foundFilesResult(const QStringList& paths);

} // namespace quib
