#include "app/controller/stop_words.h"

#include <QStringList>

namespace quib {

namespace {

// Lower case, without accents, split into words of letters and digits.
QStringList wordsOf(const QString& text)
{
    QString plain;
    for (const QChar c : text.toLower().normalized(QString::NormalizationForm_D)) {
        if (c.isLetterOrNumber())
            plain += c;
        else if (!c.isMark())
            plain += QLatin1Char(' ');
    }
    return plain.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

bool isStopWord(const QString& heard)
{
    static const QStringList stops{QStringLiteral("para"),    QStringLiteral("basta"),    QStringLiteral("calla"),
                                   QStringLiteral("callate"), QStringLiteral("silencio"), QStringLiteral("stop")};
    const QStringList words = wordsOf(heard);
    if (words.isEmpty())
        return false;
    for (const QString& word : words)
        if (!stops.contains(word))
            return false;
    return true;
}

bool isOwnVoice(const QString& heard, const QString& saying)
{
    const QStringList words = wordsOf(heard);
    const QStringList said = wordsOf(saying);
    if (words.isEmpty() || said.isEmpty())
        return false;
    // Words found in order; a recogniser hearing a loudspeaker gets a few of them wrong.
    qsizetype found = 0;
    qsizetype at = 0;
    for (const QString& word : words) {
        const qsizetype next = said.indexOf(word, at);
        if (next >= 0) {
            ++found;
            at = next + 1;
        }
    }
    return found * 10 >= words.size() * 7;
}

} // namespace quib
