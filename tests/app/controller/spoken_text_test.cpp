/*
 * Checks how a reply is made ready for the voice and how the easing curve behaves. The functions
 * are called directly, with no controller, clock or host, so each expectation depends on its input
 * alone.
 */
#include "app/controller/ease.h"
#include "app/controller/spoken_text.h"

#include <gtest/gtest.h>

using namespace quib;

TEST(SpokenText, LaughsAndEmojiAreShownButNotSpoken)
{
    struct Case {
        QString text;
        bool laughs;
        QString spoken;
    };
    // A removed laugh leaves its punctuation behind, and runs of blanks shrink to one. Dots are
    // told apart by the digits around them: 10.30 is a time and becomes 10:30, while 3.000 and
    // 1.25.3 stay as they are.
    const std::vector<Case> cases{
        {"¡Jajaja! Vale 😄", true, "¡ ! Vale"},
        {"Hecho 😊", false, "Hecho"},
        {"JEJE eso es", true, "eso es"},
        {"jijiji", true, ""},
        {"ja", false, "ja"}, // one syllable is no laugh
        {"Javier juega", false, "Javier juega"},
        {"jajá", false, "jajá"}, // accented vowel ends the laugh word early
        {"muy bien 👍🏽 ☀️ listo", false, "muy bien listo"},
        {"ok 🤣", true, "ok"},
        {"  dos\n\tlíneas  ", false, "dos líneas"},
        // Numbers, times and abbreviations as a voice should read them.
        {"Hace 22,1 grados, 1.234,56 €", false, "Hace 22 coma 1 grados, 1.234 coma 56 €"},
        {"El 1.º y la 2.ª, a las 10.30 o 9.05; 3.000 y 1.25.3 no", false,
         "El 1º y la 2ª, a las 10:30 o 9:05; 3.000 y 1.25.3 no"},
        {"El Sr. Gil y la Dra. Ruiz, p. ej. en EE. UU., núm. 5 etc.", false,
         "El señor Gil y la doctora Ruiz, por ejemplo en Estados Unidos, número 5 etcétera"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(containsLaugh(c.text), c.laughs);
        EXPECT_EQ(spokenForm(c.text), c.spoken);
    }
}

TEST(SpokenText, EstimateIs55MsPerUnitHeldBetweenLimits)
{
    // 10 units give 550 ms, raised to 2500; 100 give 5500, kept; 300 give 16500, cut to 14000.
    EXPECT_EQ(speechEstimateMs(QString(10, 'a')), 2500);
    EXPECT_EQ(speechEstimateMs(QString(100, 'a')), 5500);
    EXPECT_EQ(speechEstimateMs(QString(300, 'a')), 14000);
    EXPECT_EQ(speechEstimateMs("😄"), 2500);  // two UTF-16 units
}

TEST(Ease, CubicBezierEaseInOut)
{
    EXPECT_EQ(easeInOut(0), 0);
    EXPECT_EQ(easeInOut(1), 1);
    EXPECT_NEAR(easeInOut(0.5), 0.5, 1e-9);  // symmetric curve
    EXPECT_NEAR(easeInOut(0.25), 1 - easeInOut(0.75), 1e-9);
    EXPECT_LT(easeInOut(0.1), 0.1);  // slow start
    double last = 0;
    // Each of the 28 steps must lie strictly above the one before, so the curve never stalls or
    // turns back.
    for (int i = 1; i <= 28; ++i) {
        const double t = easeInOut(i / 28.0);
        EXPECT_GT(t, last);
        last = t;
    }
}
