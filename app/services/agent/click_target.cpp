/*
 * Turns a wanted text into a point to click on one of the lines read from the screen. Target and
 * lines are normalised the same way and the best scoring line is kept. For a partial match, the
 * hit is carried back to the line's original characters, whose estimated widths give the point and
 * the width.
 */
#include "app/services/agent/click_target.h"

namespace quib {

namespace {

// Typical advance widths of a proportional interface font, in hundredths of an em. Only their
// ratios matter: they place the matched words along a line whose box is all that is known.
int advance(QChar c)
{
    // The order of the tests matters: "I" is narrow and "M" is wide, so both lists must be tried
    // before the general rule for capitals.
    static const QString kNarrow = QStringLiteral("ijlIíìïî|!¡.,:;'`");
    static const QString kSlim = QStringLiteral("frt()[]{}/\\\"*-");
    static const QString kWide = QStringLiteral("mwMWæœ…");
    if (c == QLatin1Char(' '))
        return 32;
    if (kNarrow.contains(c))
        return 28;
    if (kSlim.contains(c))
        return 40;
    if (kWide.contains(c))
        return 90;
    if (c.isDigit())
        return 64;
    if (c.isUpper())
        return 72;
    return 60;
}

int widthOf(const QString& text, qsizetype from, qsizetype to)
{
    int width = 0;
    for (qsizetype i = from; i < to; ++i)
        width += advance(text[i]);
    return width;
}

bool startsWord(const QString& text, qsizetype at)
{
    return at == 0 || text[at - 1] == QLatin1Char(' ');
}

// Where `want` lies in `candidate`, which contains it: at a word's start where it can.
qsizetype matchStart(const QString& candidate, const QString& want)
{
    // With "ver" wanted in "mover ver", the first hit is at 2, inside a word, so the loop goes on
    // to 6. Without a hit at a word's start, the first one stands.
    const qsizetype first = candidate.indexOf(want);
    for (qsizetype at = first; at >= 0; at = candidate.indexOf(want, at + 1)) {
        if (startsWord(candidate, at))
            return at;
    }
    return first;
}

} // namespace

NormalizedText normalizeWithSource(const QString& text)
{
    static const QString kKeptLetters = QStringLiteral("áéíóúñü");
    NormalizedText kept;
    kept.text.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i].toLower();
        const bool keep = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                          || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(' ')
                          || kKeptLetters.contains(c);
        if (keep) {
            kept.text += c;
            // Grows in step with the text, one index per kept character: "¿Ver?" gives "ver" with
            // sources 1, 2, 3.
            kept.source.push_back(i);
        }
    }
    // Both ends are trimmed by hand so that text and source lose the same characters. Runs of
    // spaces inside the text stay as they are.
    qsizetype begin = 0, end = kept.text.size();
    while (begin < end && kept.text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && kept.text[end - 1] == QLatin1Char(' '))
        --end;
    kept.text = kept.text.mid(begin, end - begin);
    kept.source = std::vector<qsizetype>(kept.source.begin() + begin, kept.source.begin() + end);
    return kept;
}

std::optional<ClickTarget> findClickTarget(const std::vector<OcrLine>& lines, const QString& target)
{
    const QString want = normalizeWithSource(target).text;
    // A target with nothing recognisable in it would otherwise match every line.
    if (want.isEmpty())
        return std::nullopt;

    const OcrLine* best = nullptr;
    NormalizedText bestText;
    int bestScore = 0;
    for (const OcrLine& line : lines) {
        NormalizedText candidate = normalizeWithSource(line.t);
        const int score = candidate.text == want              ? 3
                          : candidate.text.startsWith(want)   ? 2
                          : candidate.text.contains(want)     ? 1
                                                              : 0;
        if (score > bestScore) {
            best = &line;
            bestText = std::move(candidate);
            bestScore = score;
        }
    }
    if (!best)
        return std::nullopt;

    ClickTarget aim{best, best->x + best->w / 2, best->y + best->h / 2, best->w};
    const int total = widthOf(best->t, 0, best->t.size());
    if (bestScore < 3 && total > 0) {
        const qsizetype start = matchStart(bestText.text, want);
        const qsizetype from = bestText.source[start];
        // One past the last matched character in the original line, so characters dropped between
        // the matched ones still count towards the width.
        const qsizetype to = bestText.source[start + want.size() - 1] + 1;
        // For "Ver" in "Archivo Editar Ver", 744 units come before the word, which takes 172 of
        // the total 916. The middle is 744 + 86 = 830, about 91% along the box.
        const double middle = widthOf(best->t, 0, from) + widthOf(best->t, from, to) / 2.0;
        aim.x = best->x + best->w * middle / total;
        aim.w = best->w * widthOf(best->t, from, to) / total;
    }
    return aim;
}

} // namespace quib
