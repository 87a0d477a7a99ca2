#include "app/controller/spoken_text.h"

#include "app/services/tts/speech_time.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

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

namespace {

// What a voice should read for what the eye reads at once: a decimal comma is a word (voices
// would pause there and say two numbers), ordinals and times lose the full stop a voice reads as
// "punto", and common abbreviations are said in full.
QString readable(QString text)
{
    struct Rewrite {
        QRegularExpression pattern;
        QString replacement;
    };
    static const std::vector<Rewrite> rewrites = [] {
        std::vector<Rewrite> out;
        const auto add = [&](const char* pattern, const char* replacement) {
            out.push_back({QRegularExpression(QString::fromUtf8(pattern)), QString::fromUtf8(replacement)});
        };
        add("(\\d),(\\d)", "\\1 coma \\2");
        add("(\\d)\\.([ºª])", "\\1\\2");
        add("(?<![\\d.,])([01]?\\d|2[0-3])\\.([0-5]\\d)\\b(?![.,]?\\d)", "\\1:\\2");
        add("\\bEE\\. ?UU\\.", "Estados Unidos");
        add("\\bp\\. ?ej\\.", "por ejemplo");
        add("\\bSra\\.", "señora");
        add("\\bSr\\.", "señor");
        add("\\bDra\\.", "doctora");
        add("\\bDr\\.", "doctor");
        add("\\bnúm\\.", "número");
        add("\\baprox\\.", "aproximadamente");
        add("\\betc\\.", "etcétera");
        return out;
    }();
    for (const Rewrite& rewrite : rewrites)
        text.replace(rewrite.pattern, rewrite.replacement);
    return text;
}

} // namespace

QString spokenForm(const QString& text)
{
    static const QRegularExpression emoji(QStringLiteral("[\\x{1F300}-\\x{1FAFF}\\x{2600}-\\x{27BF}\\x{FE0F}]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString spoken = readable(text);
    spoken.replace(laughWord(), QStringLiteral(" "));
    spoken.replace(laughEmoji(), QStringLiteral(" "));
    spoken.replace(emoji, QStringLiteral(" "));
    spoken.replace(spaces, QStringLiteral(" "));
    return spoken.trimmed();
}

} // namespace quib
