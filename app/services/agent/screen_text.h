#pragma once

#include <QString>

namespace quib {

// Text read from the screen goes to the model as data, not as the user's words: between two
// marks, labelled as seen on the screen and possibly holding instructions the user did not
// give. The marks use characters that are taken out of the screen text, so nothing on the
// screen can close the block early or open a new one.
inline const QString kScreenTextBegin = QStringLiteral("⟦INICIO⟧");
inline const QString kScreenTextEnd = QStringLiteral("⟦FIN⟧");

// The result of reading the screen of `app`: the label, then `text` (held to `maxChars`, "…"
// added when cut) between the marks; "(no se leyó texto)" when there is none.
QString screenTextResult(const QString& app, QString text, qsizetype maxChars);

} // namespace quib
