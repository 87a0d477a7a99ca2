/*
 * Checks where a click lands for a text read off the screen. Two tests hand findClickTarget a list
 * of OcrLine boxes and a wanted text, then check the line and the point it picks; for part of a
 * line, the expected word edges are measured by Laid with a real font. The last test covers
 * normalizeWithSource, which pairs each kept character with its index in the original text.
 */
#include "app/services/agent/click_target.h"

#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace quib;

namespace {

// A line as a sans-serif interface font lays it out, read with a box around all of it.
struct Laid {
    OcrLine line;
    QFontMetricsF metrics;

    // The box is measured with the same metrics that span() uses later, so its width and the
    // expected word edges agree.
    Laid(const QString& text, double x, double y, int pixelSize, bool bold = false)
        : metrics(font(pixelSize, bold))
    {
        line = {text, x, y, metrics.horizontalAdvance(text), metrics.height()};
    }
    static QFont font(int pixelSize, bool bold)
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(pixelSize);
        f.setBold(bold);
        return f;
    }
    // Where the `occurrence`-th appearance of `words` lies along the line.
    std::pair<double, double> span(const QString& words, int occurrence = 0) const
    {
        // The words must occur often enough, in the same case. For "enviar" in "Reenviar o enviar
        // más tarde", occurrence 0 finds index 2, inside "Reenviar"; occurrence 1 searches on from
        // 3 and finds the separate word at 11.
        qsizetype at = -1;
        for (int i = 0; i <= occurrence; ++i)
            at = line.t.indexOf(words, at + 1);
        const double left = line.x + metrics.horizontalAdvance(line.t.left(at));
        return {left, left + metrics.horizontalAdvance(words)};
    }
};

} // namespace

TEST(ClickTarget, PartOfALongerLineIsClickedOnItsOwnWords)
{
    struct Case {
        QString line;
        QString target;
        QString words;        // as they stand in the line
        int occurrence = 0;
        bool bold = false;
    };
    const Case cases[] = {
        {"Archivo  Editar  Selección  Ver  Ir  Ejecutar  Terminal  Ayuda", "Ver", "Ver"},
        {"Archivo  Editar  Selección  Ver  Ir  Ejecutar  Terminal  Ayuda", "ayuda", "Ayuda"},
        {"Archivo  Editar  Selección  Ver  Ir  Ejecutar  Terminal  Ayuda", "Archivo", "Archivo"},
        {"Estado: Conectado", "conectado", "Conectado"},
        {"Al crear una cuenta aceptas nuestros términos de uso y la política de privacidad.",
         "política de privacidad", "política de privacidad"},
        {"He leído y acepto los términos y condiciones", "términos y condiciones", "términos y condiciones"},
        // A word of its own, not the end of another one.
        {"Reenviar o enviar más tarde", "Enviar", "enviar", 1},
        {"¿GUARDAR CAMBIOS Y SALIR?", "salir", "SALIR", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString() + " in " + c.line.toStdString());
        const Laid laid(c.line, 300, 40, 13, c.bold);
        // An unrelated line comes first, so simply taking the first line fails the pointer check.
        // The aim points into this vector, which must outlive it.
        const std::vector<OcrLine> lines{{"Otra cosa", 0, 0, 80, 16}, laid.line};
        const std::optional<ClickTarget> aim = findClickTarget(lines, c.target);
        ASSERT_TRUE(aim);
        EXPECT_EQ(aim->line, &lines[1]);
        const auto [left, right] = laid.span(c.words, c.occurrence);
        EXPECT_GT(aim->x, left);
        EXPECT_LT(aim->x, right);
        EXPECT_DOUBLE_EQ(aim->y, 40 + laid.line.h / 2);
    }
}

TEST(ClickTarget, AWholeLineMatchIsClickedInItsCentre)
{
    // The first line also holds the word, but the second is the whole target apart from case and
    // must win although it comes later. Its centre is 400 + 60 / 2 = 430 across and 300 + 20 / 2 =
    // 310 down.
    const std::vector<OcrLine> lines{{"¿Guardar los cambios?", 10, 10, 200, 20}, {"Guardar", 400, 300, 60, 20}};
    const std::optional<ClickTarget> aim = findClickTarget(lines, "guardar");
    ASSERT_TRUE(aim);
    EXPECT_EQ(aim->line, &lines[1]);
    EXPECT_DOUBLE_EQ(aim->x, 430);
    EXPECT_DOUBLE_EQ(aim->y, 310);
}

TEST(ClickTarget, NormalisedTextKeepsWhereEachCharacterCameFrom)
{
    struct Case {
        QString text;
        QString norm;
        std::vector<qsizetype> source;
    };
    // In "Ça va, Müller" the Ç at 0 and the comma at 5 are dropped, so the sources start at 1 and
    // jump from 4 to 6.
    const Case cases[] = {
        {"¿Guardar  ÑU?", "guardar  ñu", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"  ¡Hola! ", "hola", {3, 4, 5, 6}},
        {"Ça va, Müller", "a va müller", {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12}},
        {"¿?", "", {}},
    };
    for (const Case& c : cases) {
        const NormalizedText norm = normalizeWithSource(c.text);
        EXPECT_EQ(norm.text, c.norm) << c.text.toStdString();
        EXPECT_EQ(norm.source, c.source) << c.text.toStdString();
    }
}
