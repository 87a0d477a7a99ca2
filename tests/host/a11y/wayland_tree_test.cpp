// On a headless Wayland desktop (sway): the window in front is found among the applications on
// the accessibility bus by the title the compositor tells, and read from its tree; its boxes are
// relative to the window, whose place no client learns there, so pointing falls to the recogniser.
#include <gtest/gtest.h>

#include "host/a11y/screen_text_reader.h"
#include "host/desktop_backend.h"
#include "host/x11/active_window_tracker.h"

#include <QProcess>

#include <QTest>
#include <qcoro/qcorotask.h>

using namespace quib;

namespace {

// The compositor's front window as the tracker sees it, and a reader of its tree whose recogniser
// only counts that it was asked.
class WaylandTree : public ::testing::Test {
protected:
    // Starts zenity with `arguments` and waits until the compositor has the window titled `title` in front.
    void startZenity(const QStringList& arguments, const QString& title)
    {
        zenity.setStandardErrorFile(QProcess::nullDevice());
        zenity.start(QStringLiteral("zenity"), arguments);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto last = tracker->lastExternalWindow();
                return last && last->title == title;
            },
            20000));
    }

    std::unique_ptr<host::DesktopBackend> backend = host::makeWaylandBackend();
    std::unique_ptr<ActiveWindowTracker> tracker = backend->makeActiveWindowTracker();
    int recognitions = 0;
    ScreenTextReader reader{
        std::make_unique<AtspiBus>(),
        [this]() -> std::optional<WindowFacts> {
            const auto last = tracker->lastExternalWindow();
            return last ? backend->windowFacts(*last) : std::nullopt;
        },
        [this](auto done) {
            ++recognitions;
            done(CaptureError{QStringLiteral("CAPTURE_FAILED"), QStringLiteral("not in this test")});
        },
        [] { return QSizeF(1440, 900); }};
    QProcess zenity;
};

} // namespace

TEST_F(WaylandTree, TheDialogInFrontIsReadByItsTitleWithItsBoxesUnplaced)
{
    auto read = [&](Placement placement) {
        std::optional<ScreenTextOutcome> outcome;
        reader.read(placement, [&](ScreenTextOutcome got) { outcome = std::move(got); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
        return outcome;
    };

    startZenity({"--question", "--title=Cambios sin guardar", "--text=¿Guardar el informe trimestral?",
                 "--ok-label=Guardar", "--cancel-label=Descartar"},
                QStringLiteral("Cambios sin guardar"));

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

// Pressing needs neither a place nor the portal's pointer there: read for a press, the dialog's
// lines come relative to its window, and "Guardar" is pressed by its own action (this reader has
// no input of any kind: only the action can close the dialog).
TEST_F(WaylandTree, AButtonIsPressedByItsActionWithNoPlaceAndNoPointer)
{

    startZenity({"--question", "--title=Informe sin guardar", "--text=¿Guardar el informe de marzo?",
                 "--ok-label=Guardar", "--cancel-label=Descartar"},
                QStringLiteral("Informe sin guardar"));
    std::optional<ScreenTextRead> got;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::optional<ScreenTextOutcome> outcome;
            reader.read(Placement::Pressing, [&](ScreenTextOutcome read) { outcome = std::move(read); });
            if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 20000))
                return false;
            if (std::holds_alternative<ScreenTextRead>(*outcome))
                got = std::get<ScreenTextRead>(*outcome);
            return got && got->way == TextWay::Tree;
        },
        20000));
    ASSERT_FALSE(got->placed);
    const auto middleOf = [&](const QString& text) -> std::optional<QPointF> {
        for (const ScreenTextLine& line : got->text.lines)
            if (line.t == text)
                return QPointF(line.x + line.w / 2, line.y + line.h / 2);
        return std::nullopt;
    };
    const auto pressAt = [&](QPointF at, bool placed) {
        std::optional<ScreenTextReader::Press> pressed;
        reader.pressAt(at, placed, [&](ScreenTextReader::Press done) { pressed = done; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return pressed.has_value(); }, 10000));
        return pressed.value_or(ScreenTextReader::Press{}).way;
    };
    using Way = ScreenTextReader::Press::Way;
    const std::optional<QPointF> question = middleOf(QStringLiteral("¿Guardar el informe de marzo?"));
    const std::optional<QPointF> guardar = middleOf(QStringLiteral("Guardar"));
    ASSERT_TRUE(question && guardar);
    // The question is no button; a screen point is not a window's point.
    EXPECT_EQ(pressAt(*question, false), Way::None);
    EXPECT_EQ(pressAt(*guardar, true), Way::None);
    EXPECT_EQ(zenity.state(), QProcess::Running);
    EXPECT_EQ(pressAt(*guardar, false), Way::Action);
    // With the event loop running: the dialog's toolkit waits on its bus peers while it closes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return zenity.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(zenity.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zenity.exitCode(), 0); // its answer for the "Guardar" button
}

// Typing needs no remote-desktop portal there: the field of the window with the compositor's
// title takes the text through its tree (headless, the toolkit marks no focus: its one field).
TEST_F(WaylandTree, TypingGoesIntoTheFocusedFieldWithNoPortal)
{

    startZenity({"--entry", "--title=Ficha del pájaro", "--text=¿Cómo se llama?"}, QStringLiteral("Ficha del pájaro"));
    const QString phrase = QStringLiteral("ñandú ¿Qué tal? 😀");
    std::optional<TreeTyping::Outcome> typed;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            typed.reset();
            reader.typeInto(phrase, [&](TreeTyping::Outcome got) { typed = got; });
            return QTest::qWaitFor([&] { return typed.has_value(); }, 10000) && *typed == TreeTyping::Outcome::Typed;
        },
        20000));
    // The field now holds it, as its own tree tells.
    AtspiBus bus;
    TreeReader tree(bus);
    const auto facts = backend->windowFacts(*tracker->lastExternalWindow());
    ASSERT_TRUE(facts);
    const std::optional<AccessibleRef> field = QCoro::waitFor(tree.focusedEditable(*facts, true));
    ASSERT_TRUE(field);
    const QDBusMessage text = QCoro::waitFor(
        bus.call(*field, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), QVariantList{0, -1}));
    ASSERT_EQ(text.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(text.arguments().value(0).toString(), phrase);
    zenity.kill();
    zenity.waitForFinished();
}
