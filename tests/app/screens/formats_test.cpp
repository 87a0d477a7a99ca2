/*
 * Compares the labels and slider conversions of the screens with fixed tables of inputs and
 * expected results. The tests share no state, just the two size constants and a small model
 * builder, so they can run in any order. The expected texts are UTF-8 literals, converted with
 * fromUtf8 in the tables because they hold accents and middle dots. Changing a wording or a
 * rounding rule in the code means changing its row here.
 */
#include "app/screens/formats.h"

#include <gtest/gtest.h>

using namespace quib;
using std::chrono::seconds;

namespace {

// Sizes are binary although the labels say MB: 50 * kMiB is shown as "50".
constexpr qint64 kMiB = 1 << 20;
constexpr qint64 kGiB = qint64(1) << 30;

TEST(Formats, RemainingTime)
{
    // Below a minute the seconds are shown, with 1 as the least. From 60 s on it is whole minutes
    // plus one: 119 / 60 gives 1, shown as 2, and 120 gives 3.
    const struct {
        std::optional<seconds> eta;
        const char* shown;
    } cases[] = {
        {std::nullopt, ""},
        {seconds(0), "quedan 1 s"},
        {seconds(1), "quedan 1 s"},
        {seconds(59), "quedan 59 s"},
        {seconds(60), "quedan 2 min"},
        {seconds(61), "quedan 2 min"},
        {seconds(119), "quedan 2 min"},
        {seconds(120), "quedan 3 min"},
        {seconds(3600), "quedan 61 min"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(remainingLabel(c.eta), QString::fromUtf8(c.shown)) << (c.eta ? c.eta->count() : -1);
}

TEST(Formats, DownloadStatusLine)
{
    // The time left is the missing bytes divided by the speed: 50 MiB at 2.5 MiB/s is 20 s, and 61
    // MiB at 1 MiB/s is 61 s, shown as 2 min. With a speed of 0 there is no estimate. Percentages
    // are rounded, so 2 of 3 gives 67%.
    const struct {
        DlProgress progress;
        const char* line;
    } cases[] = {
        {{50 * kMiB, 100 * kMiB, 2.5 * kMiB}, "50%  ·  50 de 100 MB  ·  2.5 MB/s  ·  quedan 20 s"},
        {{0, 61 * kMiB, 1.0 * kMiB}, "0%  ·  0 de 61 MB  ·  1.0 MB/s  ·  quedan 2 min"},
        // An unknown size: only what arrived and the speed.
        {{12 * kMiB, 0, 3.1 * kMiB}, "12 MB  ·  3.1 MB/s"},
        {{5 * kMiB, 0, 0}, "5 MB  ·  0.0 MB/s"},
        // No estimate: no dangling separator.
        {{1 * kMiB, 3 * kMiB, 0}, "33%  ·  1 de 3 MB  ·  0.0 MB/s"},
        {{2 * kMiB, 3 * kMiB, 0.3 * kMiB}, "67%  ·  2 de 3 MB  ·  0.3 MB/s  ·  quedan 3 s"},
        {{100 * kMiB, 100 * kMiB, 5.0 * kMiB}, "100%  ·  100 de 100 MB  ·  5.0 MB/s  ·  quedan 1 s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(downloadStatusLine(c.progress), QString::fromUtf8(c.line));
}

TEST(Formats, VoicesAreNamedInTheirOwnLanguage)
{
    // A speaker after "+" follows the translated language. A name that is not a language
    // description comes first, and an unknown locale is shown as it is.
    const struct {
        Voice voice;
        const char* shown;
    } cases[] = {
        {{"Spanish (Spain)", "es-ES"}, "Español (España)"},
        {{"Spanish (Spain)+Antonio", "es-ES"}, "Español (España) · Antonio"},
        {{"Spanish (Latin America)+Diogo", "es-419"}, "Español (Latinoamérica) · Diogo"},
        {{"Spanish (Mexico)", "es-MX"}, "Español (México)"},
        {{"English (America)", "en-US"}, "Inglés (Estados Unidos)"},
        {{"English (Great Britain)", "en-GB"}, "Inglés (United Kingdom)"}, // no Spanish name to hand
        {{"Mónica", "es-ES"}, "Mónica · Español (España)"},
        {{"odd", "xx-YY"}, "odd (xx-YY)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(voiceLabel(c.voice), QString::fromUtf8(c.shown)) << c.shown;
}

TEST(Formats, ProgressBarIsIndeterminateWithoutATotal)
{
    EXPECT_EQ(downloadFraction(std::nullopt), std::nullopt);
    // A total of 0 means the size is unknown, which differs from 0 bytes of a known total: that is
    // a fraction of 0.0.
    EXPECT_EQ(downloadFraction(DlProgress{10, 0, 0}), std::nullopt);
    EXPECT_DOUBLE_EQ(*downloadFraction(DlProgress{25, 100, 0}), 0.25);
    EXPECT_DOUBLE_EQ(*downloadFraction(DlProgress{0, 100, 0}), 0.0);
}

TEST(Formats, IdleLabel)
{
    // 0 stands for never. From 60 s on, minutes are cut, not rounded: 571 s is 9.5 min and shows
    // 9.
    const struct {
        int sec;
        const char* label;
    } cases[] = {
        {0, "Dormirse tras: nunca sin hablarle"},   {30, "Dormirse tras: 30 s sin hablarle"},
        {45, "Dormirse tras: 45 s sin hablarle"},   {59, "Dormirse tras: 59 s sin hablarle"},
        {60, "Dormirse tras: 1 min sin hablarle"},  {90, "Dormirse tras: 1 min sin hablarle"},
        {120, "Dormirse tras: 2 min sin hablarle"}, {571, "Dormirse tras: 9 min sin hablarle"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idleLabel(c.sec), QString::fromUtf8(c.label)) << c.sec;
}

TEST(Formats, IdleSliderPositionsStoreTheirSeconds)
{
    // The values fit 19 equal steps from 30 to 601, about 30.05 s each. Position 10 lies at 330.5
    // and is stored as 331; the last one, 601, is stored as 0 for never.
    const int stored[] = {30,  60,  90,  120, 150, 180, 210, 240, 270, 300,
                          331, 361, 391, 421, 451, 481, 511, 541, 571, 0};
    // Keeps the loop below within the table if the number of steps changes.
    static_assert(std::size(stored) == kIdleSliderSteps + 1);
    for (int position = 0; position <= kIdleSliderSteps; ++position) {
        const int sec = idleFromSlider(idleSliderPositionValue(position));
        EXPECT_EQ(sec, stored[position]) << position;
        // Showing what a position stored puts the slider back at that position.
        EXPECT_EQ(idleSliderPosition(idleSliderValue(sec)), position) << position;
    }
}

TEST(Formats, IdleSliderShowsStoredValues)
{
    // Never (0) and values above 600 go to the far end, 601. Negative or very small ones go to 30.
    const struct {
        int sec;
        double shown;
    } cases[] = {{0, 601}, {45, 45}, {10, 30}, {120, 120}, {600, 600}, {5000, 601}, {-3, 30}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(idleSliderValue(c.sec), c.shown) << c.sec;
    EXPECT_EQ(idleFromSlider(600), 600);
    EXPECT_EQ(idleFromSlider(599.6), 600);
    // Rounding alone would give 600, so anything past 600 has to be taken as never before it is
    // rounded.
    EXPECT_EQ(idleFromSlider(600.4), 0);
    EXPECT_EQ(idleFromSlider(601), 0);
    EXPECT_EQ(idleFromSlider(45.5), 46);
}

TEST(Formats, PitchSliderClampsWithoutTouchingTheStoredValue)
{
    EXPECT_EQ(pitchSliderValue(2000), 1200);
    EXPECT_EQ(pitchSliderValue(-40), 0);
    EXPECT_EQ(pitchSliderValue(650), 650);
}

ModelSpec fileOf(double gib)
{
    ModelSpec m;
    m.id = QStringLiteral("x");
    // Cut to whole bytes, so 9.6 GiB cannot end up above the limit tested below.
    m.sizeBytes = qint64(gib * double(kGiB));
    return m;
}

TEST(Formats, SlowModelsByMemory)
{
    // The limit is 0.6 of the memory: 9.6 GiB for 16, and 2.4 for 4, which makes the 2.5 GiB file
    // slow. With the memory unknown, even 100 GiB is not called slow.
    const SystemInfo mac16{16, QStringLiteral("Apple M2"), true};
    const struct {
        double fileGib;
        std::optional<SystemInfo> info;
        bool slow;
    } cases[] = {
        {9.3, mac16, false},
        {9.6, mac16, false}, // exactly 0.6 x memory is not more than it
        {9.61, mac16, true},
        {10.0, mac16, true},
        {10.0, std::nullopt, false},
        {100.0, std::nullopt, false},
        {2.5, SystemInfo{4, QStringLiteral("x"), false}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSlow(fileOf(c.fileGib), c.info), c.slow) << c.fileGib;
}

TEST(Formats, ModelTexts)
{
    const ModelSpec lite = *modelById(QStringLiteral("lite"));
    EXPECT_EQ(downloadButtonLabel(lite), QStringLiteral("Descargar Quib Ligero · 1.0 GB"));
    EXPECT_EQ(modelSummary(lite), QStringLiteral("Quib Ligero · 1.0 GB"));
    // Memory is rounded, 15.6 to 16. With no information at all the line uses a friendly phrase
    // and "?", while an unknown chip is simply left out.
    EXPECT_EQ(hardwareLine(SystemInfo{15.6, QStringLiteral("Intel Core i7"), false}, lite),
              QStringLiteral("Tu ordenador tiene Intel Core i7 y 16 GB de memoria. Te recomiendo «Quib Ligero»."));
    EXPECT_EQ(hardwareLine(std::nullopt, lite),
              QStringLiteral("Tu ordenador tiene buen aspecto y ? GB de memoria. Te recomiendo «Quib Ligero»."));
    EXPECT_EQ(hardwareLine(SystemInfo{24.0, SystemInfo::unknownChip(), false}, lite),
              QStringLiteral("Tu ordenador tiene 24 GB de memoria. Te recomiendo «Quib Ligero»."));
}

} // namespace

TEST(Formats, SpeedLineInWordsPerSecond)
{
    EXPECT_EQ(speedLine(std::nullopt), "");
    // Tokens per second times words per token: 20 * 0.6 is 12. Then 1.2 rounds to 1 and takes the
    // singular, and 0.3 or 0 gives the "less than 1" text.
    EXPECT_EQ(speedLine(ModelSpeed{100, 20, 0.6}), "en tu equipo: ~12 palabras/s");
    EXPECT_EQ(speedLine(ModelSpeed{100, 2, 0.6}), "en tu equipo: ~1 palabra/s");
    EXPECT_EQ(speedLine(ModelSpeed{100, 0.5, 0.6}), "en tu equipo: menos de 1 palabra/s");
    EXPECT_EQ(speedLine(ModelSpeed{100, 0, 0.6}), "en tu equipo: menos de 1 palabra/s");
}
