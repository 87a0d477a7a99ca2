// Before Xlib, whose None and Bool macros clash with it.
#include <gtest/gtest.h>

#include "host/x11/input_synth.h"
#include "host/x11/x_connection.h"
#include "tests/support/input_wait.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace quib;

namespace {

// Records what reaches it from the X server.
class Recorder : public QWidget {
public:
    // One key press as Qt decoded it. The defaulted == compares key and modifiers together, so a
    // single check catches a right key with a wrong modifier.
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool operator==(const Key&) const = default;
    };
    std::vector<Key> keys;
    std::vector<QPoint> doubleClicks;
    // Counts plain presses only. Qt sends the second press of a pair to mouseDoubleClickEvent,
    // which is overridden here and leaves this number alone.
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back({event->key(), event->modifiers()}); }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    // The position is relative to the widget, so a test subtracts the widget's origin from the
    // screen point it clicked.
    void mouseDoubleClickEvent(QMouseEvent* event) override { doubleClicks.push_back(event->position().toPoint()); }
};

// Shift, Control, Meta, Alt and the lock keys lie side by side in Qt's key codes, from Key_Shift
// to Key_ScrollLock. The two Super keys lie outside that range and need their own comparisons.
bool isModifierKey(int key)
{
    return (key >= Qt::Key_Shift && key <= Qt::Key_ScrollLock) || key == Qt::Key_Super_L
           || key == Qt::Key_Super_R;
}

// Synthesized keys go to the window that has the keyboard, so a typing test calls this first. A
// failed wait is fatal only inside this helper: the calling test still goes on.
void bringToFront(QWidget& widget)
{
    widget.show();
    widget.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget, 10000));
}

bool typeAndWait(InputSynth& input, const QString& text)
{
    return bool(test::typeText(input, text));
}

} // namespace

TEST(X11InputSynth, TypesAnyUnicodeTextUnchanged)
{
    auto input = makeX11InputSynth();
    ASSERT_TRUE(input->trusted());
    QLineEdit edit;
    edit.setGeometry(100, 100, 600, 40);
    bringToFront(edit);

    // In the last text a to n are units 1 to 14, ñ is 15 and the emoji takes 16 and 17. A plain
    // cut after 16 units would tear the emoji in two.
    const std::vector<QString> texts{
        QStringLiteral("¡Hola, señor! Ñandú 😀"),
        // 40 UTF-16 units: chunks of 16, 16 and 8, with capitals and symbols off the keyboard
        QStringLiteral("Árbol, ÉXITO y çà: 3 × 4 = 12 € ¿vale?ok"),
        // a surrogate pair right on a chunk border
        QStringLiteral("abcdefghijklmnñ😀z"),
    };
    // The answer and the text are awaited separately, because the field receives its keys as
    // events of its own.
    for (const QString& text : texts) {
        edit.clear();
        EXPECT_TRUE(typeAndWait(*input, text));
        EXPECT_TRUE(QTest::qWaitFor([&] { return edit.text() == text; }, 5000))
            << qPrintable(edit.text()) << " != " << qPrintable(text);
    }

    // Texts given together are typed one after the other.
    edit.clear();
    // The second call is made without waiting for the first. Had the two been mixed, or the second
    // dropped, the joined text below would not match.
    std::vector<bool> answers;
    input->typeText(QStringLiteral("primero ñ, "), [&](const InputOutcome& ok) { answers.push_back(bool(ok)); });
    input->typeText(QStringLiteral("segundo Ü"), [&](const InputOutcome& ok) { answers.push_back(bool(ok)); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit.text() == QStringLiteral("primero ñ, segundo Ü"); }, 5000))
        << qPrintable(edit.text());

    // Nothing to type: true at once.
    std::optional<bool> empty;
    // No events are processed between this call and the check, so the callback has to run inside
    // typeText itself.
    input->typeText(QString(), [&](const InputOutcome& ok) { empty = bool(ok); });
    EXPECT_EQ(empty, true);
}

// The user moves to another window while a long text is typed: the rest is not typed there.
TEST(X11InputSynth, TypingStopsWhenAnotherWindowTakesTheKeyboardOrWhenStopped)
{
    auto input = makeX11InputSynth();
    QLineEdit first, second;
    first.setGeometry(100, 100, 600, 40);
    second.setGeometry(100, 300, 600, 40);
    // Shown before the first field is brought to front, so that the first one ends up with the
    // keyboard.
    second.show();
    bringToFront(first);
    // 440 characters, many chunks' worth, so that typing is still under way when the focus moves.
    const QString text = QString(40, QLatin1Char('a')) + QString(400, QLatin1Char('b'));
    std::optional<bool> answer;
    input->typeText(text, [&](const InputOutcome& ok) { answer = bool(ok); });
    // Waiting for the first letters makes sure the switch happens in the middle of the text and
    // not before it starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first.text().isEmpty(); }, 5000));
    bringToFront(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    EXPECT_EQ(answer, false);
    QTest::qWait(100); // anything still on its way would arrive by now
    EXPECT_EQ(second.text(), QString());
    // Together with the false answer this shows a real interruption: part of the text arrived, but
    // not all 440 characters.
    EXPECT_LT(first.text().size(), text.size());

    // Stopped from the app: the text under way and the one waiting end untyped.
    second.clear();
    std::vector<bool> answers;
    input->typeText(QString(400, QLatin1Char('c')), [&](const InputOutcome& ok) { answers.push_back(bool(ok)); });
    input->typeText(QStringLiteral("después"), [&](const InputOutcome& ok) { answers.push_back(bool(ok)); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.text().isEmpty(); }, 5000));
    input->stopTyping();
    // Checked right after stopTyping with no events processed in between, so both callbacks must
    // have run inside that call, the waiting text's included.
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    QTest::qWait(100);
    EXPECT_LT(second.text().size(), 400);
    // The first text is made of c alone, so a d could only come from the waiting "después".
    EXPECT_FALSE(second.text().contains(QLatin1Char('d')));
}

TEST(X11InputSynth, TypesTheSameTextWithCapsLockOn)
{
    XConnection x;
    auto setCapsLock = [&](bool on) {
        // The mask names Lock as the only modifier to change, so other locked modifiers such as
        // Num Lock stay as they are.
        XkbLockModifiers(x.display(), XkbUseCoreKbd, LockMask, on ? LockMask : 0);
        // Returns once the server has handled the request, so the lock is in force before any
        // typing starts.
        XSync(x.display(), False);
    };
    setCapsLock(true);
    auto input = makeX11InputSynth();
    QLineEdit edit;
    edit.setGeometry(100, 100, 600, 40);
    bringToFront(edit);
    const QString text = QStringLiteral("Hola Mundo, ñu");
    EXPECT_TRUE(typeAndWait(*input, text));
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit.text() == text; }, 5000)) << qPrintable(edit.text());
    // Asks the server for the state, since what the typed text looks like says nothing about the
    // lock afterwards.
    XkbStateRec state{};
    XkbGetState(x.display(), XkbUseCoreKbd, &state);
    EXPECT_TRUE(state.locked_mods & LockMask);   // the user's Caps Lock is back
    // The lock belongs to the X server and not to this connection, so it would otherwise stay on
    // for the tests that follow.
    setCapsLock(false);
}

TEST(X11InputSynth, PressesNamedKeysWithModifiers)
{
    auto input = makeX11InputSynth();
    Recorder recorder;
    recorder.setGeometry(100, 200, 200, 100);
    bringToFront(recorder);

    struct Case {
        QString key;
        QStringList mods;
        Recorder::Key expected;
    };
    // Names match in any letter case. "cmd" and "command" give Meta, while "meta" is no known
    // modifier: it is dropped and c is pressed bare. A modifier named twice, as Control and ctrl,
    // counts once. "enter" arrives as Return, and "delete" as Backspace.
    const std::vector<Case> cases{
        {QStringLiteral("t"), {QStringLiteral("cmd"), QStringLiteral("shift")},
         {Qt::Key_T, Qt::MetaModifier | Qt::ShiftModifier}},
        {QStringLiteral("Return"), {}, {Qt::Key_Return, Qt::NoModifier}},
        {QStringLiteral("enter"), {}, {Qt::Key_Return, Qt::NoModifier}},
        {QStringLiteral("c"), {QStringLiteral("meta")}, {Qt::Key_C, Qt::NoModifier}},
        {QStringLiteral("ESC"), {QStringLiteral("Control"), QStringLiteral("ctrl")},
         {Qt::Key_Escape, Qt::ControlModifier}},
        {QStringLiteral("delete"), {QStringLiteral("option")}, {Qt::Key_Backspace, Qt::AltModifier}},
        {QStringLiteral("left"), {QStringLiteral("command")}, {Qt::Key_Left, Qt::MetaModifier}},
    };
    for (const Case& c : cases) {
        recorder.keys.clear();
        EXPECT_TRUE(test::pressKey(*input, c.key, c.mods)) << qPrintable(c.key);
        // The modifier keys arrive as presses of their own before the key itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.keys.empty() && !isModifierKey(recorder.keys.back().key); }, 5000))
            << qPrintable(c.key);
        // The wait ended on a key that is no modifier, so back() is the key itself and carries the
        // modifiers held at that moment.
        EXPECT_EQ(recorder.keys.back(), c.expected) << qPrintable(c.key);
    }

    recorder.keys.clear();
    for (const QString& unknown : {QStringLiteral("f5"), QStringLiteral("1"), QString()})
        EXPECT_EQ(test::pressKey(*input, unknown, {QStringLiteral("cmd")}).failure, InputFailure::UnknownKey)
            << qPrintable(unknown);
    // A key that does arrive proves nothing was posted before it.
    ASSERT_TRUE(test::pressKey(*input, QStringLiteral("q"), {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.keys.empty(); }, 5000));
    // Exactly one entry: a cmd press sent for one of the unknown keys would have been recorded
    // ahead of the q.
    ASSERT_EQ(recorder.keys.size(), 1u);
    EXPECT_EQ(recorder.keys.front().key, Qt::Key_Q);
}

TEST(X11InputSynth, ClicksAndDoubleClicksAtPoints)
{
    auto input = makeX11InputSynth();
    Recorder recorder;
    recorder.setGeometry(300, 300, 200, 100);
    bringToFront(recorder);

    ASSERT_TRUE(test::clickAt(*input, 350, 320, ClickKind::Single));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.presses == 1; }, 5000));
    // Far enough from the first click not to pair with it.
    ASSERT_TRUE(test::clickAt(*input, 420, 360, ClickKind::Double));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.doubleClicks.empty(); }, 5000));
    // The screen point (420, 360) less the widget's origin (300, 300) gives (120, 60).
    EXPECT_EQ(recorder.doubleClicks.front(), QPoint(120, 60));
}

TEST(X11InputSynth, WithoutXTestNothingIsPosted)
{
    // No X server at all stands in for one without the XTEST extension: both leave us untrusted.
    const QByteArray display = qgetenv("DISPLAY");
    // The environment is shared by the whole process, so the bad value stays only while the synth
    // is being made.
    qputenv("DISPLAY", ":4242");
    auto input = makeX11InputSynth();
    qputenv("DISPLAY", display);

    EXPECT_FALSE(input->trusted());
    // The arguments of these three calls are valid, so the missing permission alone decides the
    // answer.
    EXPECT_EQ(test::clickAt(*input, 10, 10, ClickKind::Single).failure, InputFailure::NotAllowed);
    EXPECT_EQ(test::pressKey(*input, QStringLiteral("return"), {}).failure, InputFailure::NotAllowed);
    EXPECT_EQ(test::typeText(*input, QStringLiteral("hola")).failure, InputFailure::NotAllowed);
}
