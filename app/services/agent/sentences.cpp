#include "app/services/agent/sentences.h"

#include <QSet>

#include <algorithm>

namespace quib {

namespace {

bool isEndMark(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == u'…';
}

bool isCloser(QChar c)
{
    return c == u'"' || c == u'\'' || c == u'»' || c == u'”' || c == u'’' || c == u')' || c == u']';
}

// Words whose full stop never ends a sentence: titles and abbreviations that a name, a number or
// more words follow.
const QSet<QString>& neverLast()
{
    static const QSet<QString> words{
        QStringLiteral("Sr"),    QStringLiteral("Sra"),  QStringLiteral("Srta"),  QStringLiteral("Sres"),
        QStringLiteral("Sras"),  QStringLiteral("Dr"),   QStringLiteral("Dra"),   QStringLiteral("Dres"),
        QStringLiteral("Dña"),   QStringLiteral("Ud"),   QStringLiteral("Uds"),   QStringLiteral("Vd"),
        QStringLiteral("Vds"),   QStringLiteral("Prof"), QStringLiteral("Profa"), QStringLiteral("Ing"),
        QStringLiteral("Lic"),   QStringLiteral("núm"),  QStringLiteral("Núm"),   QStringLiteral("aprox"),
        QStringLiteral("Aprox"), QStringLiteral("pág"),  QStringLiteral("págs"),  QStringLiteral("tel"),
        QStringLiteral("Tel"),   QStringLiteral("Avda"), QStringLiteral("avda"),  QStringLiteral("Av"),
        QStringLiteral("av"),    QStringLiteral("EE"),   QStringLiteral("Ee"),    QStringLiteral("admón"),
        QStringLiteral("dcha"),  QStringLiteral("izq"),  QStringLiteral("izda"),  QStringLiteral("aptdo"),
    };
    return words;
}

// The letters just before `at`.
QString wordBefore(const QString& text, qsizetype at)
{
    qsizetype from = at;
    while (from > 0 && text[from - 1].isLetter())
        --from;
    return text.mid(from, at - from);
}

// Whether the capital at `letter` (followed by a full stop) stands between parts of a name: a
// capitalised word or another initial before it, or another initial after it.
bool initialOfName(const QString& text, qsizetype letter)
{
    const auto isInitialAt = [&](qsizetype at) {
        return at >= 0 && at + 1 < text.size() && text[at].isUpper() && text[at + 1] == u'.' &&
               (at == 0 || !text[at - 1].isLetter());
    };
    qsizetype before = letter - 1;
    while (before >= 0 && text[before] == u' ')
        --before;
    if (before >= 0 && before < letter - 1) {
        if (text[before] == u'.' && isInitialAt(before - 1))
            return true;
        const QString previous = wordBefore(text, before + 1);
        if (!previous.isEmpty() && previous[0].isUpper())
            return true;
    }
    const qsizetype after = letter + 3;
    return after < text.size() && text[letter + 2] == u' ' && isInitialAt(after);
}

// Whether the full stop at `dot` belongs to an abbreviation that goes on.
bool abbreviationGoesOn(const QString& text, qsizetype dot)
{
    const QString word = wordBefore(text, dot);
    if (word.isEmpty())
        return false;
    if (neverLast().contains(word))
        return true;
    // An initial (J. R. García, Ana M. López) is followed by more of the name; a lone capital
    // after anything else (2.º B., vitamina C.) may end the sentence.
    if (word.size() == 1 && word[0].isUpper())
        return initialOfName(text, dot - 1);
    // "p. ej." is followed by the example.
    if (word == u"ej") {
        const qsizetype wordStart = dot - word.size();
        return wordStart >= 3 && text.mid(wordStart - 3, 3).compare(u"p. ", Qt::CaseInsensitive) == 0;
    }
    return false;
}

// Whether `c`, the first character after an end mark and its space, can start a new sentence.
// Spanish goes on in lower case after "?" and "!"; an ellipsis goes on before a digit too.
bool startsSentence(QChar c, bool afterEllipsis)
{
    if (c.isUpper() || c == u'¿' || c == u'¡' || c == u'«' || c == u'"' || c == u'“' || c == u'(')
        return true;
    return !afterEllipsis && c.isDigit();
}

// The first point at or after `from` that is no white space.
qsizetype skipSpace(const QString& text, qsizetype from)
{
    while (from < text.size() && text[from].isSpace())
        ++from;
    return from;
}

// Just past the last character of text[from, to) that is no white space.
qsizetype trimmedEnd(const QString& text, qsizetype from, qsizetype to)
{
    while (to > from && text[to - 1].isSpace())
        --to;
    return to;
}

// Ends at the marks that close a sentence.
std::vector<qsizetype> markedEnds(const QString& text, TextEnd end)
{
    std::vector<qsizetype> ends;
    int open = 0; // "¿" and "¡" not yet closed
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c == u'¿' || c == u'¡') {
            ++open;
            ++i;
            continue;
        }
        if (!isEndMark(c)) {
            ++i;
            continue;
        }
        qsizetype j = i;
        int closes = 0;
        bool ellipsis = false;
        while (j < n && isEndMark(text[j])) {
            closes += text[j] == u'?' || text[j] == u'!';
            ellipsis = ellipsis || text[j] == u'…';
            ++j;
        }
        ellipsis = ellipsis || text.mid(i, j - i).contains(QStringLiteral(".."));
        const bool singleStop = j - i == 1 && c == u'.';
        open = std::max(0, open - closes);
        qsizetype k = j;
        while (k < n && isCloser(text[k]))
            ++k;
        const qsizetype next = skipSpace(text, k);
        i = k;
        if (k < n && next == k)
            continue; // no space: 22.5, 10.30, 1.º, correo@ejemplo.es, notas.txt
        if (next >= n)
            continue; // the end of the text: settled only once the text is closed
        if (open > 0 && !closes)
            continue; // inside ¿…? or ¡…!
        if (singleStop && abbreviationGoesOn(text, j - 1))
            continue;
        if (!startsSentence(text[next], ellipsis))
            continue;
        ends.push_back(k);
    }
    if (end == TextEnd::closed) {
        const qsizetype from = ends.empty() ? 0 : ends.back();
        const qsizetype last = trimmedEnd(text, from, n);
        if (skipSpace(text, from) < last)
            ends.push_back(last);
    }
    return ends;
}

// Where a sentence from `from` that runs on past kLongSentence may end: its last semicolon in
// that length, else its last comma, each followed by a space and more words; -1 for nowhere.
qsizetype longSentenceBreak(const QString& text, qsizetype from, qsizetype to)
{
    const qsizetype limit = std::min(to, from + kLongSentence);
    for (const QChar mark : {QChar(u';'), QChar(u',')}) {
        for (qsizetype i = limit - 1; i > from; --i) {
            if (text[i] != mark || i + 1 >= to || !text[i + 1].isSpace())
                continue;
            if (skipSpace(text, i + 1) < to)
                return i + 1;
        }
    }
    return -1;
}

} // namespace

std::vector<qsizetype> sentenceEnds(const QString& text, TextEnd end)
{
    std::vector<qsizetype> marked = markedEnds(text, end);
    // A sentence still open at the end of an open text may already be long enough to break.
    if (end == TextEnd::open)
        marked.push_back(text.size());
    std::vector<qsizetype> ends;
    qsizetype from = 0;
    for (size_t e = 0; e < marked.size(); ++e) {
        const qsizetype to = marked[e];
        const bool last = end == TextEnd::open && e + 1 == marked.size();
        for (;;) {
            const qsizetype start = skipSpace(text, from);
            if (trimmedEnd(text, start, to) - start <= kLongSentence)
                break;
            const qsizetype cut = longSentenceBreak(text, start, to);
            if (cut < 0)
                break;
            ends.push_back(cut);
            from = cut;
        }
        if (!last)
            ends.push_back(to);
        from = to;
    }
    return ends;
}

QStringList splitSentences(const QString& text)
{
    QStringList out;
    qsizetype from = 0;
    for (const qsizetype to : sentenceEnds(text, TextEnd::closed)) {
        const QString sentence = text.mid(from, to - from).trimmed();
        if (!sentence.isEmpty())
            out << sentence;
        from = to;
    }
    return out;
}

} // namespace quib
