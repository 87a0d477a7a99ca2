/*
 * Keeps the list of remembered facts and finds one again from a loosely worded request. The list
 * and its map of dates, keyed by the fact's text, live in Settings and are changed together inside
 * one update call. Matching and recall questions both go through plain(), so case, accents and
 * punctuation do not count. bestMatch() only looks up; the text it returns is the exact one that
 * remove() needs.
 */
#include "app/services/memory_book.h"

#include "app/services/settings.h"

#include <QRegularExpression>
#include <QSet>

namespace quib {
namespace memory_book {

namespace {

// Lower case, no accents, letters and digits only: "¿Qué?" and "que" read alike.
QString plain(const QString& text)
{
    // Form D splits "é" into "e" and a combining accent, which the loop drops; "ñ" likewise
    // becomes "n".
    const QString decomposed = text.toLower().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        out += c.isLetterOrNumber() ? c : QLatin1Char(' ');
    }
    return out.simplified();
}

// Words that say nothing about which fact is meant.
const QSet<QString>& fillerWords()
{
    // Spelled without accents because they are compared after plain(): "están" arrives here as
    // "estan".
    static const QSet<QString> words{
        "que",     "el",       "la",        "los",      "las",   "lo",  "un",      "una",     "unos",   "unas",
        "de",      "del",      "en",        "a",        "al",    "y",   "o",       "e",       "mi",     "mis",
        "su",      "sus",      "tu",        "tus",      "le",    "les", "me",      "se",      "con",    "por",
        "para",    "es",       "son",       "esta",     "estan", "muy", "usuario", "usuaria", "olvida", "olvides",
        "olvidar", "recuerda", "recuerdas", "recordar", "dato",  "eso", "esto"};
    return words;
}

// A light stem: plurals go, and a final "e" or "o", so "hermanas" ~ "hermana" and "vive" ~
// "vivo"; a final "a" stays, so "hermana" is never "hermano".
QString stem(QString word)
{
    // The length limits keep short words whole: "meses" becomes "mes", and "mes" stays. The final
    // vowel is cut after the plural, so "gatos" goes to "gato" and then "gat", the same as "gato".
    if (word.size() > 4 && word.endsWith(QLatin1String("es")))
        word.chop(2);
    else if (word.size() > 3 && word.endsWith(QLatin1Char('s')))
        word.chop(1);
    if (word.size() > 3 && (word.endsWith(QLatin1Char('e')) || word.endsWith(QLatin1Char('o'))))
        word.chop(1);
    return word;
}

QSet<QString> meaningfulStems(const QString& text)
{
    QSet<QString> stems;
    for (const QString& word : plain(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (!fillerWords().contains(word))
            stems.insert(stem(word));
    return stems;
}

// How many of the query's words a fact must hold: all of a short query, most of a long one.
qsizetype wordsNeeded(qsizetype queryWords)
{
    // Three quarters, rounded up: 3 words need 3, 4 need 3, 5 need 4 and 8 need 6.
    return queryWords <= 2 ? queryWords : (queryWords * 3 + 3) / 4;
}

} // namespace

void remember(Settings& settings, const QString& fact, const QDate& today)
{
    settings.update([&] {
        QStringList& facts = settings.memory;
        // A repeated fact keeps its place and its first date, so repeating it does not save it
        // from being the next to go.
        if (!facts.contains(fact)) {
            facts.append(fact);
            settings.memoryDates.insert(fact, today);
        }
        // A loop, so that a stored list already longer than the limit is also cut down to it.
        while (facts.size() > kMaxFacts)
            settings.memoryDates.remove(facts.takeFirst());
    });
}

bool remove(Settings& settings, const QString& fact)
{
    // Tested before update(), so a request that matches nothing changes and stores nothing.
    if (!settings.memory.contains(fact))
        return false;
    settings.update([&] {
        settings.memory.removeAt(settings.memory.indexOf(fact));
        // The date is shared by equal facts, so it goes only with the last copy.
        if (!settings.memory.contains(fact))
            settings.memoryDates.remove(fact);
    });
    return true;
}

void forgetAll(Settings& settings)
{
    settings.update([&] {
        settings.memory.clear();
        settings.memoryDates.clear();
    });
}

std::optional<QString> bestMatch(const QStringList& facts, const QString& query)
{
    const QString wanted = plain(query);
    // A fact quoted in full wins at once, even if other facts hold the same words.
    for (const QString& fact : facts)
        if (!wanted.isEmpty() && plain(fact) == wanted)
            return fact;

    const QSet<QString> queryStems = meaningfulStems(query);
    // A query of filler words alone would need zero matches and so fit every fact.
    if (queryStems.isEmpty())
        return std::nullopt;
    std::optional<QString> found;
    for (const QString& fact : facts) {
        // intersect() changes the set it is called on, hence the copy of queryStems.
        const qsizetype held = QSet<QString>(queryStems).intersect(meaningfulStems(fact)).size();
        // A second copy of the fact already found is no ambiguity, so it is passed over.
        if (held < wordsNeeded(queryStems.size()) || found == fact)
            continue;
        if (found)
            return std::nullopt; // two facts fit: the request does not say which
        found = fact;
    }
    return found;
}

bool isRecallQuestion(const QString& text)
{
    // Written without accents or punctuation to suit plain(). The closing word boundary keeps out
    // "qué sabes de mis hermanas".
    static const QRegularExpression question(
        QStringLiteral("\\bque (recuerdas|sabes|te acuerdas|has guardado|tienes guardado|has apuntado|tienes "
                       "apuntado|datos tienes|has anotado|tienes anotado)( tu)? (de|sobre) mi\\b"));
    return question.match(plain(text)).hasMatch();
}

QString recallAnswer(const QStringList& facts)
{
    constexpr qsizetype kSpokenFacts = 6;
    if (facts.isEmpty())
        return QStringLiteral("Todavía no recuerdo nada de ti. Dime «recuerda que…» y lo guardo.");
    if (facts.size() <= kSpokenFacts)
        return QStringLiteral("Recuerdo esto: ") + facts.join(QStringLiteral("; ")) + QLatin1Char('.');
    // With 8 facts, mid(2) gives the last six, oldest first. The facts are joined on after arg(),
    // so a "%1" inside one stays as it is.
    return QStringLiteral("Recuerdo %1 cosas; las más recientes: ").arg(facts.size()) +
           facts.mid(facts.size() - kSpokenFacts).join(QStringLiteral("; ")) +
           QStringLiteral(". Las tienes todas en Ajustes, en Memoria.");
}

} // namespace memory_book
} // namespace quib
