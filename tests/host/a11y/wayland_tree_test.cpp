// On a headless Wayland desktop (sway): the window in front is found among the applications on
// the accessibility bus by the title the compositor tells, and read from its tree; its boxes are
// relative to the window, whose place no client learns there, so pointing falls to the recogniser.
#include <gtest/gtest.h>

#include "host/a11y/screen_text_reader.h"
#include "host/desktop_backend.h"
#include "host/x11/active_window_tracker.h"

#include <QProcess>
#include <QTest>

using namespace quib;

TEST(WaylandTree, TheDialogInFrontIsReadByItsTitleWithItsBoxesUnplaced)
{
    auto backend = host::makeWaylandBackend();
    auto tracker = backend->makeActiveWindowTracker();
    int recognitions = 0;
    ScreenTextReader reader(
        std::make_unique<AtspiBus>(),
        [&]() -> std::optional<WindowFacts> {
            const auto last = tracker->lastExternalWindow();
            return last ? backend->windowFacts(*last) : std::nullopt;
        },
        [&](auto done) {
            ++recognitions;
            done(CaptureError{QStringLiteral("CAPTURE_FAILED"), QStringLiteral("not in this test")});
        },
        [] { return QSizeF(1440, 900); });
    auto read = [&](Placement placement) {
        std::optional<ScreenTextOutcome> outcome;
        reader.read(placement, [&](ScreenTextOutcome got) { outcome = std::move(got); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
        return outcome;
    };

    QProcess zenity;
    zenity.setStandardErrorFile(QProcess::nullDevice());
    zenity.start(QStringLiteral("zenity"),
                 {"--question", "--title=Cambios sin guardar", "--text=¿Guardar el informe trimestral?",
                  "--ok-label=Guardar", "--cancel-label=Descartar"});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto last = tracker->lastExternalWindow();
            return last && last->title == QStringLiteral("Cambios sin guardar");
        },
        20000));

    std::optional<ScreenTextRead> got;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto outcome = read(Placement::Any);
            if (outcome && std::holds_alternative<ScreenTextRead>(*outcome))
                got = std::get<ScreenTextRead>(*outcome);
            return got && got->way == TextWay::Tree;
        },
        20000));
    EXPECT_FALSE(got->placed);
    QStringList texts;
    for (const ScreenTextLine& line : got->text.lines)
        texts << line.t;
    EXPECT_TRUE(texts.contains(QStringLiteral("¿Guardar el informe trimestral?"))) << qPrintable(texts.join('|'));
    EXPECT_TRUE(texts.contains(QStringLiteral("Guardar"))) << qPrintable(texts.join('|'));

    recognitions = 0;
    read(Placement::OnScreen);
    EXPECT_EQ(recognitions, 1);

    zenity.kill();
    zenity.waitForFinished();
}
