/*
 * Prepares a line for speech: estimates how long it takes, tells whether it contains a laugh and
 * removes what should not be read aloud. Detection and removal share the same laugh patterns, so a
 * laugh that is found is also dropped from the spoken text.
 */
#include "app/controller/spoken_text.h"

#include "app/services/tts/speech_time.h"

#include <QRegularExpression>

#include <algorithm>

namespace quib {

namespace {

// Word boundaries of ASCII letters, digits and underscore (no Unicode properties on purpose).
const QRegularExpression& laughWord()
{
    // Needs two or more pairs filling the whole word: "jaja" matches, "ja" and "jajaj" do not.
    static const QRegularExpression re(QStringLiteral("\\b(?:[jJ][aeiouAEIOU]){2,}\\b"));
    return re;
}

const QRegularExpression& laughEmoji()
{
    static const QRegularExpression re(QStringLiteral("😄|😂|🤣|😆|😁"));
    return re;
}

} // namespace

int speechEstimateMs(const QString& text)
{
    // 20 units give 1100 ms, raised to 2500; 100 give 5500; 300 give 16500, cut to 14000.
    return int(std::clamp<qint64>(qint64(text.size()) * kSpeechMsPerUnit, 2500, 14000));
}

bool containsLaugh(const QString& text)
{
    return text.contains(laughWord()) || text.contains(laughEmoji());
}

QString spokenForm(const QString& text)
{
    static const QRegularExpression emoji(
        QStringLiteral("[\\x{1F300}-\\x{1FAFF}\\x{2600}-\\x{27BF}\\x{FE0F}]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString spoken = text;
    // Replaced by a space so that the neighbouring words don't run together. A text made only of
    // laughs comes out empty.
    spoken.replace(laughWord(), QStringLiteral(" "));
    spoken.replace(laughEmoji(), QStringLiteral(" "));
    spoken.replace(emoji, QStringLiteral(" "));
    spoken.replace(spaces, QStringLiteral(" "));
    return spoken.trimmed();
}

} // namespace quib
