// Reading the window in front through its application's accessibility tree, on a desktop of the
// test's own with a session bus (and so an accessibility bus) of its own: a zenity dialog is read
// from its tree, xterm (which never registers) from the screen by the recogniser, and a stopped
// application holds no reading past its limit. Typing goes into a focused field through its tree.
#include <gtest/gtest.h>

#include "host/a11y/a11y_switch.h"
#include "host/a11y/screen_text_reader.h"
#include "host/a11y/x11_window_facts.h"
#include "host/x11/active_window_tracker.h"
#include "host/x11/screen_reader.h"
#include "host/x11/x_connection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <csignal>

using namespace quib;
using namespace std::chrono_literals;

namespace {

// Another application, ended with the test.
class App {
public:
    // Blocks until the program has started, so that pid() has a value to compare with the window
    // in front. Only standard error is forwarded; standard output stays in the pipe for output().
    App(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, arguments);
        process_.waitForStarted();
    }
    ~App()
    {
        ::kill(pid_t(process_.processId()), SIGCONT);
        process_.kill();
        process_.waitForFinished();
    }
    qint64 pid() const { return process_.processId(); }
    // Drains the pipe: each call returns only what came since the one before, so a caller that
    // needs the whole text has to gather the pieces.
    QByteArray output() { return process_.readAllStandardOutput(); }
    // Its exit code once it ended within `limitMs`.
    std::optional<int> exitCode(int limitMs)
    {
        // Events keep running while it waits. A limit of 0 amounts to asking whether the process
        // has ended by now, and an empty result means it is still running.
        if (!QTest::qWaitFor([&] { return process_.state() == QProcess::NotRunning; }, limitMs))
            return std::nullopt;
        return process_.exitCode();
    }
    void signal(int sig) { ::kill(pid_t(process_.processId()), sig); }

private:
    QProcess process_;
};

// The emoji lies outside the basic plane: these are 17 code points but 18 UTF-16 units, so a
// mix-up between the two ways of counting shows as a cut or misplaced text.
const QString kAwkward = QStringLiteral("ñandú ¿Qué tal? 😀");

// A Qt application joins the accessibility bus only when told at start.
QProcessEnvironment qtEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // The tracker and the window facts work on X11, so the window has to be an X11 one even where
    // Qt would choose another platform.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

// Joins a real tracker, accessibility bus and recogniser into one ScreenTextReader, and turns its
// callbacks into calls that wait while events run. Time for the bus and for press confirmation is
// `virtualNow`, which moves only when a test or a confirmation wait adds to it; the limits given
// to qWaitFor are real time.
class TreeReading : public ::testing::Test {
protected:
    TreeReading()
    {
        // The 30 s are measured on the test's clock, so a test gets past them by adding to
        // `virtualNow` instead of waiting.
        auto bus = std::make_unique<AtspiBus>(kCallLimit, 30s, [this] { return virtualNow; });
        reader = std::make_unique<ScreenTextReader>(
            std::move(bus),
            [this]() -> std::optional<WindowFacts> {
                const auto last = tracker->lastExternalWindow();
                return last ? x11WindowFacts(x, last->window) : std::nullopt;
            },
            [this](auto done) {
                // Counted so that a test can prove a reading came from the tree without the
                // recogniser being asked at all.
                ++recognitions;
                recognizer->readText(std::move(done));
            },
            [] { return QSizeF(1440, 900); });
        reader->setOnTreeMiss([this](TreeMiss miss) { lastMiss = miss; });
        // A second of looking for a press's effect passes on the test's clock.
        reader->setPressConfirmation(1s, [this](std::chrono::milliseconds wait) -> QCoro::Task<> {
            // The whole wait is added to the test's clock, while the real 10 ms give the other
            // application time to act and the event loop time to hear of it.
            virtualNow += wait.count();
            co_await QCoro::sleepFor(10ms);
        });
    }

    // Presses and waits for the answer, which must come from the event loop and not from inside
    // the call. With no answer in 10 s the test is marked failed and a default Press is returned,
    // so the caller still goes on.
    ScreenTextReader::Press pressAt(QPointF at)
    {
        std::optional<ScreenTextReader::Press> pressed;
        reader->pressAt(at, true, [&](ScreenTextReader::Press done) { pressed = done; });
        EXPECT_FALSE(pressed.has_value()) << "answered inside the call";
        EXPECT_TRUE(QTest::qWaitFor([&] { return pressed.has_value(); }, 10000));
        return pressed.value_or(ScreenTextReader::Press{});
    }

    // Takes the first line whose text is exactly `text`, not one that merely contains it. A line
    // at x 100 with width 80 gives 140 as its middle. A miss marks the test failed but does not
    // end it, so callers check the result before using it.
    std::optional<QPointF> centreOf(const ScreenTextRead& read, const QString& text)
    {
        for (const ScreenTextLine& line : read.text.lines)
            if (line.t == text)
                return QPointF(line.x + line.w / 2, line.y + line.h / 2);
        ADD_FAILURE() << "no " << qPrintable(text) << " in " << qPrintable(textOf(read));
        return std::nullopt;
    }

    // The long limit leaves room for the recogniser, which may have to answer when the tree does
    // not. A failure gives an empty reading, whose text then fails the caller's own checks too.
    ScreenTextRead read(Placement placement = Placement::Any)
    {
        std::optional<ScreenTextOutcome> outcome;
        reader->read(placement, [&](ScreenTextOutcome got) { outcome = std::move(got); });
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 60000))
            ADD_FAILURE() << "no answer";
        if (!outcome || !std::holds_alternative<ScreenTextRead>(*outcome)) {
            ADD_FAILURE() << "the screen could not be read";
            return {};
        }
        return std::get<ScreenTextRead>(*outcome);
    }

    // Waits until the window of `pid` is in front and its tree tells something.
    bool readFromTree(qint64 pid)
    {
        // Polls, since the window may come to the front before its tree has anything to tell.
        // Reading starts only once the pid matches, and each try is a full reading: it may run the
        // recogniser, raise `recognitions` and set `lastMiss` before the test proper begins.
        return QTest::qWaitFor(
            [&] {
                const auto last = tracker->lastExternalWindow();
                const auto facts = last ? x11WindowFacts(x, last->window) : std::nullopt;
                return facts && facts->pid == pid && read().way == TextWay::Tree;
            },
            20000);
    }

    // Like a press, the answer has to arrive after the call returns. No answer in 10 s fails the
    // test and counts as NotTaken.
    TreeTyping::Outcome typeInto(const QString& text)
    {
        std::optional<TreeTyping::Outcome> outcome;
        reader->typeInto(text, [&](TreeTyping::Outcome got) { outcome = got; });
        EXPECT_FALSE(outcome.has_value()) << "answered inside the call";
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 10000))
            ADD_FAILURE() << "no answer";
        return outcome.value_or(TreeTyping::Outcome::NotTaken);
    }

    // Presses the button that reads `text` by its action, after a reading for pointing.
    bool pressButton(const QString& text)
    {
        const std::optional<QPointF> at = centreOf(read(Placement::OnScreen), text);
        return at && pressAt(*at).way == ScreenTextReader::Press::Way::Action;
    }

    static QString textOf(const ScreenTextRead& read)
    {
        QStringList lines;
        for (const ScreenTextLine& line : read.text.lines)
            lines << line.t;
        return lines.join(QLatin1Char('\n'));
    }

    // The time limit handed to the bus, from which the stopped-application test derives its
    // bounds: under 1200 ms for a reading that waits, under 200 ms for one that must not.
    static constexpr std::chrono::milliseconds kCallLimit{400};
    qint64 virtualNow = 0;
    XConnection x;
    std::unique_ptr<ActiveWindowTracker> tracker = makeX11ActiveWindowTracker();
    std::unique_ptr<ScreenReader> recognizer = makeX11ScreenReader();
    // Declared after the connection, the tracker and the recogniser, which its callbacks use, so
    // it is destroyed before them.
    std::unique_ptr<ScreenTextReader> reader;
    int recognitions = 0;
    std::optional<TreeMiss> lastMiss;
};

} // namespace

TEST_F(TreeReading, ZenityDialogIsReadFromItsTreeInScreenPlaces)
{
    App zenity(QStringLiteral("zenity"), {"--question", "--title=Cambios sin guardar",
                                          "--text=¿Quieres guardar los cambios del informe trimestral?",
                                          "--ok-label=Guardar", "--cancel-label=Descartar"});
    ASSERT_TRUE(readFromTree(zenity.pid()));
    // Polling for the dialog may already have used the recogniser, so the count starts again here
    // and the zero below speaks of this one reading.
    recognitions = 0;

    const ScreenTextRead got = read();
    EXPECT_EQ(got.way, TextWay::Tree);
    EXPECT_TRUE(got.placed);
    EXPECT_EQ(recognitions, 0);
    const QString text = textOf(got);
    EXPECT_TRUE(text.contains(QStringLiteral("¿Quieres guardar los cambios del informe trimestral?")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Guardar"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Descartar"))) << qPrintable(text);

    // Every box lies inside the dialog's window on the screen.
    const auto facts = x11WindowFacts(x, tracker->lastExternalWindow()->window);
    ASSERT_TRUE(facts && facts->rect);
    // Two pixels of slack on each side allow for rounding: a window at (100, 100) of 400 by 200
    // accepts boxes within (98, 98) and 404 by 204.
    for (const ScreenTextLine& line : got.text.lines)
        EXPECT_TRUE(facts->rect->adjusted(-2, -2, 2, 2).contains(QRectF(line.x, line.y, line.w, line.h).toRect()))
            << qPrintable(line.t);
}

TEST_F(TreeReading, XtermIsReadByTheRecognizer)
{
    App xterm(QStringLiteral("xterm"), {"-geometry", "60x8+40+40", "-fa", "DejaVu Sans Mono", "-fs", "16", "-e", "sh",
                                        "-c", "echo Terminal sin arbol; sleep 60"});
    // Waits for the window by its pid alone: readFromTree would never succeed for an application
    // that has no tree.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto last = tracker->lastExternalWindow();
            const auto facts = last ? x11WindowFacts(x, last->window) : std::nullopt;
            return facts && facts->pid == xterm.pid();
        },
        20000));
    QTest::qWait(500); // its first line drawn

    const ScreenTextRead got = read();
    EXPECT_EQ(got.way, TextWay::Recognizer);
    EXPECT_EQ(lastMiss, TreeMiss::NoApplication);
    EXPECT_TRUE(textOf(got).contains(QStringLiteral("Terminal"))) << qPrintable(textOf(got));
}

TEST_F(TreeReading, StoppedApplicationHoldsNoReadingPastItsLimit)
{
    App zenity(QStringLiteral("zenity"), {"--info", "--title=Aviso", "--text=La copia de seguridad ha terminado"});
    // Read once while it still runs, so the application is known to be in front with a working
    // tree, and the miss that follows comes from the stop and not from a missing application.
    ASSERT_TRUE(readFromTree(zenity.pid()));
    zenity.signal(SIGSTOP);

    // The first reading waits for one call's limit, then the recogniser reads the screen.
    QElapsedTimer waited;
    waited.start();
    std::optional<ScreenTextOutcome> outcome;
    bool treeGaveUp = false;
    // Replaces the fixture's listener, so it has to set `lastMiss` itself. The time is checked at
    // the moment the tree gives up, because the recogniser's own work afterwards would otherwise
    // be counted in.
    reader->setOnTreeMiss([&](TreeMiss miss) {
        lastMiss = miss;
        treeGaveUp = true;
        EXPECT_LT(waited.elapsed(), 3 * kCallLimit.count()) << "the tree held the reading";
    });
    reader->read(Placement::Any, [&](ScreenTextOutcome got) { outcome = std::move(got); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 60000));
    EXPECT_TRUE(treeGaveUp);
    EXPECT_EQ(lastMiss, TreeMiss::NotInTime);
    ASSERT_TRUE(std::holds_alternative<ScreenTextRead>(*outcome));
    EXPECT_EQ(std::get<ScreenTextRead>(*outcome).way, TextWay::Recognizer);

    // Then it counts as unresponsive: not asked at all for a while.
    waited.restart();
    treeGaveUp = false;
    outcome.reset();
    reader->read(Placement::Any, [&](ScreenTextOutcome got) { outcome = std::move(got); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return treeGaveUp; }, 60000));
    // Less than half of one call's limit, 200 ms, shows that no call was left to run into its 400
    // ms.
    EXPECT_LT(waited.elapsed(), kCallLimit.count() / 2);
    EXPECT_EQ(lastMiss, TreeMiss::NotInTime);
    // The recogniser's answer is still due after the tree gave up; it is awaited so that this
    // reading is over before the next begins.
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 60000));

    // Once it answers again and that while has passed, its tree is read again.
    zenity.signal(SIGCONT);
    // Takes the test's clock 31 s on, just past the 30 s given to the bus.
    virtualNow += 31000;
    const ScreenTextRead again = read();
    EXPECT_EQ(again.way, TextWay::Tree);
    EXPECT_TRUE(textOf(again).contains(QStringLiteral("La copia de seguridad ha terminado")));
}

TEST_F(TreeReading, GuardarIsPressedByItsOwnAction)
{
    App zenity(QStringLiteral("zenity"), {"--question", "--title=Cambios sin guardar", "--text=¿Guardar el informe?",
                                          "--ok-label=Guardar", "--cancel-label=Descartar"});
    ASSERT_TRUE(readFromTree(zenity.pid()));
    const ScreenTextRead got = read(Placement::OnScreen);
    ASSERT_EQ(got.way, TextWay::Tree);
    using Way = ScreenTextReader::Press::Way;
    // The question is no button: that click is the pointer's.
    const auto question = centreOf(got, QStringLiteral("¿Guardar el informe?"));
    ASSERT_TRUE(question);
    EXPECT_EQ(pressAt(*question).way, Way::None);
    // With no time to wait, this asks whether the dialog is still open: the press on the question
    // must not have closed it.
    EXPECT_FALSE(zenity.exitCode(0));

    // "Guardar" by its action, with no pointer at all: the dialog answers yes.
    const auto guardar = centreOf(got, QStringLiteral("Guardar"));
    ASSERT_TRUE(guardar);
    EXPECT_EQ(pressAt(*guardar).way, Way::Action);
    // zenity ends with 0 for its OK button and 1 for Cancel, so the code tells which button was
    // pressed.
    EXPECT_EQ(zenity.exitCode(5000), 0);
}

TEST_F(TreeReading, ADocumentGivesOnlyWhatShowsOfIt)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("largo.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int line = 1; line <= 300; ++line)
        file.write(QStringLiteral("Renglón número %1 del informe 😀\n").arg(line).toUtf8());
    file.close();
    App zenity(QStringLiteral("zenity"),
               {"--text-info", "--title=Informe", "--filename=" + file.fileName(), "--width=600", "--height=400"});
    ASSERT_TRUE(readFromTree(zenity.pid()));
    const QString text = textOf(read());
    EXPECT_TRUE(text.contains(QStringLiteral("Renglón número 1 del informe 😀"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Renglón número 5 del informe 😀"))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("Renglón número 300 "))) << qPrintable(text);
}

TEST_F(TreeReading, AQtWindowIsWalkedAndItsButtonPressed)
{
    // Qt offers no search of its tree: it is walked. It joins the bus only when told at start.
    App qt(QStringLiteral(X11_TEST_APP), {"60", "60", "Informe de ventas del trimestre", "Aceptar"}, qtEnvironment());
    ASSERT_TRUE(readFromTree(qt.pid()));
    const ScreenTextRead got = read(Placement::OnScreen);
    const QString text = textOf(got);
    EXPECT_TRUE(text.contains(QStringLiteral("Informe de ventas del trimestre"))) << qPrintable(text);
    const std::optional<QPointF> button = centreOf(got, QStringLiteral("Aceptar"));
    ASSERT_TRUE(button) << qPrintable(text);
    EXPECT_EQ(pressAt(*button).way, ScreenTextReader::Press::Way::Action);
    // The reported way only says that the press went through the action; the word the application
    // prints shows that its button really reacted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return qt.output().contains("clicked"); }, 3000));
}

TEST_F(TreeReading, APressThatTheApplicationTakesWithNoEffectGoesToThePointerAtItsCentre)
{
    // A button whose action answers yes and does nothing.
    App qt(QStringLiteral(X11_TEST_APP), {"60", "60", "Informe", "Enviar", "Nombre", "deaf"}, qtEnvironment());
    ASSERT_TRUE(readFromTree(qt.pid()));
    const ScreenTextRead got = read(Placement::OnScreen);
    const std::optional<QPointF> button = centreOf(got, QStringLiteral("Enviar"));
    ASSERT_TRUE(button);
    // Taken after all the readings, so the difference below holds only what the press's own
    // confirmation waits added to the clock.
    const qint64 before = virtualNow;
    // Pressed off centre on purpose: the point is 3 + 2 = 5 away from the middle, so handing the
    // pressed point back as `centre` would fail the limit of 3 below.
    const ScreenTextReader::Press press = pressAt(*button + QPointF(3, 2));
    EXPECT_EQ(press.way, ScreenTextReader::Press::Way::Pointer);
    EXPECT_LT((press.centre - *button).manhattanLength(), 3.0);
    // About a second of looking for an effect, on the test's clock.
    EXPECT_GE(virtualNow - before, 900);
    EXPECT_LE(virtualNow - before, 1200);
}

TEST_F(TreeReading, TypingThroughTheTreeArrivesExactInAGtkField)
{
    // Its text starts selected, as keys would replace it.
    App zenity(QStringLiteral("zenity"), {"--entry", "--title=Nombre", "--text=¿Cómo se llama el pájaro?",
                                          "--entry-text=borrador", "--ok-label=Guardar"});
    ASSERT_TRUE(readFromTree(zenity.pid()));
    EXPECT_EQ(typeInto(kAwkward), TreeTyping::Outcome::Typed);
    ASSERT_TRUE(pressButton(QStringLiteral("Guardar")));
    ASSERT_EQ(zenity.exitCode(5000), 0);
    // Equality, not containment, shows that the selected "borrador" was replaced whole; trimming
    // removes the newline zenity prints after the entry.
    EXPECT_EQ(QString::fromUtf8(zenity.output()).trimmed(), kAwkward);
}

TEST_F(TreeReading, TypingThroughTheTreeArrivesExactInAQtField)
{
    App qt(QStringLiteral(X11_TEST_APP), {"60", "60", "Ficha", "Aceptar", "Nombre"}, qtEnvironment());
    ASSERT_TRUE(readFromTree(qt.pid()));
    // No field has the keyboard yet: keys would go nowhere either.
    EXPECT_EQ(typeInto(kAwkward), TreeTyping::Outcome::NotTaken);
    // A press on its label gives the field the keyboard, as a click there would.
    const std::optional<QPointF> label = centreOf(read(Placement::OnScreen), QStringLiteral("Nombre"));
    ASSERT_TRUE(label);
    EXPECT_EQ(pressAt(*label).way, ScreenTextReader::Press::Way::Action);
    // Focus arrives in the other process after the press was answered, so typing waits until the
    // application itself reports it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return qt.output().contains("focused"); }, 3000));
    EXPECT_EQ(typeInto(kAwkward), TreeTyping::Outcome::Typed);
    // Typed twice, the second one goes after the first.
    EXPECT_EQ(typeInto(QStringLiteral(" 2")), TreeTyping::Outcome::Typed);
    // The line may come in pieces over several polls, and each output() call empties the pipe, so
    // the pieces are joined before the search.
    QByteArray printed;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            printed += qt.output();
            // The "field: " in front and the newline behind pin the whole content: text left over
            // on either side, or a second part put before the first, would not match.
            return printed.contains(("field: " + kAwkward + " 2\n").toUtf8());
        },
        3000))
        << printed.constData();
}

TEST_F(TreeReading, NoFocusedFieldLeavesTypingToKeys)
{
    App zenity(QStringLiteral("zenity"), {"--question", "--title=Pregunta", "--text=¿Seguimos?"});
    ASSERT_TRUE(readFromTree(zenity.pid()));
    EXPECT_EQ(typeInto(kAwkward), TreeTyping::Outcome::NotTaken);
}

TEST_F(TreeReading, AReadingIsKeptUntilTheApplicationTellsOfAChange)
{
    App zenity(QStringLiteral("zenity"), {"--entry", "--title=Ficha", "--text=Apellido", "--entry-text=Pérez"});
    ASSERT_TRUE(readFromTree(zenity.pid()));
    // A reader and bus of the test's own start with nothing kept, whereas the fixture's reader has
    // already read this dialog while waiting for it.
    AtspiBus bus;
    TreeReader tree(bus);
    const auto readTree = [&] {
        std::optional<TreeOutcome> outcome;
        tree.read(*x11WindowFacts(x, tracker->lastExternalWindow()->window),
                  [&](TreeOutcome got) { outcome = std::move(got); });
        // The lambda returns a value, so it can use only EXPECT, as ASSERT needs a void function;
        // a failed reading therefore comes back as an empty TreeText.
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
        const auto* text = outcome ? std::get_if<TreeText>(&*outcome) : nullptr;
        EXPECT_TRUE(text);
        return text ? *text : TreeText{};
    };
    const auto joined = [](const TreeText& text) {
        QStringList lines;
        for (const ScreenTextLine& line : text.lines)
            lines << line.t;
        return lines.join(QLatin1Char('\n'));
    };
    EXPECT_FALSE(readTree().cached);
    QTest::qWait(300); // the events of its start told
    // This reading may still be a new one, as events from the start can have outdated the first;
    // only the one after it has to come from what was kept.
    readTree();
    const TreeText kept = readTree();
    EXPECT_TRUE(kept.cached);
    EXPECT_TRUE(joined(kept).contains(QStringLiteral("Pérez")));

    // Its field changes: the next reading after the application told so is a new one.
    ASSERT_EQ(typeInto(QStringLiteral("Núñez")), TreeTyping::Outcome::Typed);
    TreeText fresh;
    // Until that word arrives the kept text is still a valid answer, so readings repeat until one
    // is new, and `fresh` ends as that one.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            fresh = readTree();
            return !fresh.cached;
        },
        5000));
    EXPECT_TRUE(joined(fresh).contains(QStringLiteral("Núñez"))) << qPrintable(joined(fresh));
}

TEST(A11ySwitchOnTheBus, SwitchesApplicationTreesOnAndReadsItBack)
{
    A11ySwitch off;
    // The state is empty until the bus has answered, which is different from a known false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return off.enabled().has_value(); }, 5000));
    if (*off.enabled())
        GTEST_SKIP() << "already on in this desktop session";
    bool answered = false;
    off.enable([&] { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
    EXPECT_EQ(off.enabled(), true);
    // A second switch knows nothing of the first one's call, so what it reports has to come from
    // the bus. While its state is empty the comparison with true is false, and the wait goes on.
    A11ySwitch fresh;
    EXPECT_TRUE(QTest::qWaitFor([&] { return fresh.enabled() == true; }, 5000));
}
