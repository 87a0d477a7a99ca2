#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace quib {

// Whether a text may still grow (a reply arriving piece by piece) or is all there is.
enum class TextEnd { open, closed };

// Where the sentences of Spanish `text` end, as a reader expects: the offsets just past each
// sentence's last mark (closing quotes and brackets included), in order. A full stop inside a
// number, time, ordinal, address, e-mail or file name ends nothing, nor does one of a title or
// abbreviation (Sr., Dra., p. ej., núm., EE. UU., a. m. …); "..." and "…" end a sentence only
// before a capital; "¿…?" and "¡…!" stay whole. A sentence longer than kLongSentence may end at
// its last semicolon, else its last comma. With TextEnd::open, an end is reported only once what
// follows settles it; with TextEnd::closed the end of the text ends the last sentence.
std::vector<qsizetype> sentenceEnds(const QString& text, TextEnd end);

// `text` cut into its sentences (see sentenceEnds), each trimmed, none empty.
QStringList splitSentences(const QString& text);

inline constexpr qsizetype kLongSentence = 200;

} // namespace quib
