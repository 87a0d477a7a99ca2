/*
 * Checks how a reply's text is cut into sentences to be spoken, first on whole strings, then on
 * text that is still growing. splitSentences() is compared with tables of Spanish sentences and
 * with overlong ones, and sentenceEnds() is run on unfinished text with TextEnd::open. SayStream
 * then gets ever longer beginnings of a JSON reply and has to hand out each sentence of its "say"
 * once. The stream remembers what it handed out, so rest() with the final text comes after the
 * calls of more().
 */
#include "app/services/agent/say_stream.h"
#include "app/services/agent/sentences.h"

#include <gtest/gtest.h>

using namespace quib;

namespace {

// Sentences joined with " | ", for one-line expectations.
QString split(const QString& text)
{
    return splitSentences(text).join(QStringLiteral(" | "));
}

} // namespace

TEST(Sentences, EndWhereASpanishReaderExpects)
{
    struct Row {
        const char* text;
        const char* sentences;
    };
    // A dot alone decides nothing. "etc. Luego" splits and "etc. y" does not, because the capital
    // of the next word counts, yet after "p. ej." even the capital of "Manzanas" starts no new
    // sentence. A single letter is an initial in "M. López" but ends the sentence in "vitamina C.
    // Ayuda".
    const Row rows[] = {
        {"Hola. Soy Quib.", "Hola. | Soy Quib."},
        {"Hace 22,5 grados. Mañana, 3.000 metros.", "Hace 22,5 grados. | Mañana, 3.000 metros."},
        {"Son 1.234,56 euros. Vale.", "Son 1.234,56 euros. | Vale."},
        {"Quedamos a las 10:30. O a las 10.30 si prefieres.", "Quedamos a las 10:30. | O a las 10.30 si prefieres."},
        {"El Sr. García y la Sra. Pérez llegan. La Dra. Ruiz y el Dr. Gil no.",
         "El Sr. García y la Sra. Pérez llegan. | La Dra. Ruiz y el Dr. Gil no."},
        {"Trae pan, fruta, etc. Luego hablamos.", "Trae pan, fruta, etc. | Luego hablamos."},
        {"Trae pan, etc. y vuelve.", "Trae pan, etc. y vuelve."},
        {"Frutas, p. ej. Manzanas. Listo.", "Frutas, p. ej. Manzanas. | Listo."},
        {"Vive en el núm. 5 y pesa aprox. 3 kilos.", "Vive en el núm. 5 y pesa aprox. 3 kilos."},
        {"Viajo a EE. UU. Mañana vuelvo.", "Viajo a EE. UU. | Mañana vuelvo."},
        {"A las 10 a. m. Te llamo.", "A las 10 a. m. | Te llamo."},
        {"Es el 1.º de la lista y la 2.ª planta. Sube.", "Es el 1.º de la lista y la 2.ª planta. | Sube."},
        {"Vivo en la C/ Mayor, 5, 2.º B. Ven.", "Vivo en la C/ Mayor, 5, 2.º B. | Ven."},
        {"Escribe a ana.lopez@correo.es. Luego abre notas.txt. Ya.",
         "Escribe a ana.lopez@correo.es. | Luego abre notas.txt. | Ya."},
        {"Mira www.ejemplo.com ahora.", "Mira www.ejemplo.com ahora."},
        {"Pues... no sé. Bueno… Vale.", "Pues... no sé. | Bueno… | Vale."},
        {"Espera... 3 minutos.", "Espera... 3 minutos."},
        {"¿Vienes a las 10.30 o a las 11? ¡Qué bien! Vale.", "¿Vienes a las 10.30 o a las 11? | ¡Qué bien! | Vale."},
        {"¿Sabes qué? no lo sé.", "¿Sabes qué? no lo sé."},
        {"¡Hola! 😄 Vale.", "¡Hola! 😄 Vale."},
        {"Dijo «ven.» Y vine.", "Dijo «ven.» | Y vine."},
        {"J. R. García escribe. Ana M. López también.", "J. R. García escribe. | Ana M. López también."},
        {"Toma vitamina C. Ayuda.", "Toma vitamina C. | Ayuda."},
        {"Sin punto final", "Sin punto final"},
        {"  ", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(split(QString::fromUtf8(row.text)), QString::fromUtf8(row.sentences)) << row.text;
}

TEST(Sentences, AnOverlongSentenceBreaksAtItsLastSemicolonElseComma)
{
    const QString words = QStringLiteral("palabra ").repeated(20).trimmed(); // 159 characters
    const QString semicolon =
        words + QStringLiteral(", uno; dos, tres y cuatro más palabras hasta pasar de largo el límite.");
    // The cut falls after the semicolon, 165 characters in, although the comma after "dos" comes
    // later: a semicolon is preferred to a comma. The space at the cut belongs to neither piece.
    EXPECT_EQ(splitSentences(semicolon),
              QStringList({words + QStringLiteral(", uno;"),
                           QStringLiteral("dos, tres y cuatro más palabras hasta pasar de largo el límite.")}));
    const QString comma =
        words + QStringLiteral(", uno, dos y más palabras que pasan de largo el límite de la frase, 22,5.");
    // The comma after "frase" stands 226 characters in and is passed over, as is the decimal comma
    // of 22,5. The cut comes after "uno,", at character 165.
    EXPECT_EQ(splitSentences(comma).size(), 2);
    EXPECT_EQ(splitSentences(comma).first(), words + QStringLiteral(", uno,"));
    // Short sentences keep their commas, and a long one without any stays whole.
    EXPECT_EQ(splitSentences(QStringLiteral("Uno, dos; tres.")).size(), 1);
    EXPECT_EQ(splitSentences(QStringLiteral("x").repeated(300)).size(), 1);
}

TEST(Sentences, AGrowingTextGivesAnEndOnlyOnceWhatFollowsSettlesIt)
{
    struct Row {
        const char* text;
        size_t ends;
    };
    const Row rows[] = {
        {"Hace 22.", 0},  // may go on as 22.5
        {"Hace 22. ", 0}, // the next word tells whether it was a sentence's end
        {"Hace 22. H", 1}, {"Vale... s", 0}, {"Vale... S", 1}, {"El Sr. G", 0}, {"¿Qué tal? ¿B", 1},
    };
    // With TextEnd::open more text may follow, so a closing stop is not yet an end. "Vale... s"
    // goes on in lower case and gives none, while "Vale... S" gives one.
    for (const Row& row : rows)
        EXPECT_EQ(sentenceEnds(QString::fromUtf8(row.text), TextEnd::open).size(), row.ends) << row.text;
}

TEST(SayStream, HandsOutEachSentenceOnceAsTheReplyArrives)
{
    const QString reply =
        QStringLiteral(R"({"say":"Hace 22,5 grados. ¿Sales? Lleva \"paraguas\".","actions":[],"continue":false})");
    SayStream stream;
    QStringList handed;
    // more() takes the whole text so far, not just the new piece. Growing it by one character at a
    // time tries each possible cut, also the one between a backslash and its quote.
    for (qsizetype n = 1; n <= reply.size(); ++n)
        handed << stream.more(reply.left(n));
    // Nothing follows the third sentence inside "say", yet more() has handed it out by the time
    // the reply is complete, which leaves rest() with nothing.
    EXPECT_EQ(handed, QStringList({"Hace 22,5 grados.", "¿Sales?", "Lleva \"paraguas\"."}));
    EXPECT_EQ(stream.rest(QStringLiteral("Hace 22,5 grados. ¿Sales? Lleva \"paraguas\".")), "");

    // A reply cut in the middle of a sentence: what the salvage says beyond it is all that follows.
    SayStream cut;
    EXPECT_EQ(cut.more(QStringLiteral(R"({"say":"Primera frase. Segunda que se co)")), QStringList{"Primera frase."});
    EXPECT_EQ(cut.rest(QStringLiteral("Primera frase. Segunda que se")), "Segunda que se");
    // A final text that does not go on from what was said adds nothing.
    EXPECT_EQ(cut.rest(QStringLiteral("Otra cosa.")), "");
    EXPECT_EQ(cut.rest(QStringLiteral("Primera")), "");
}
