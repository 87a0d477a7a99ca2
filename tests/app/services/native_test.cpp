/*
 * Drives the Native wrappers against a FakeHost and checks both directions of the channel. For
 * calls, a test scripts the host's replies with answer, fail or ignore, runs the wrapper's
 * coroutine through runTask, and compares the result and the arguments the host recorded. For
 * events, the test sends a message from the host and watches the signals of Native::events(),
 * which fire only once the event loop is drained. Native is reached through static functions, so
 * the fixture has to attach it before a test and detach it afterwards.
 */
#include "app/services/errors.h"
#include "app/services/native.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_host.h"
#include "tests/support/run_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quib;
using channel::map;
using channel::Value;
using channel::ValueList;
using quib::test::FakeHost;
using quib::test::runTask;

namespace {

class NativeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // init runs with the fake host already attached. GoogleTest builds a new fixture for each
        // test, so scripts and recorded calls do not carry over.
        Native::attach(host.appEnd());
        Native::init();
    }
    // TearDown runs before the fixture's members are destroyed, so Native lets go of the host
    // while it still exists.
    void TearDown() override { Native::detach(); }
    FakeHost host;
};

} // namespace

TEST_F(NativeTest, WithoutHostMethodsEveryWrapperGivesItsFailureResult)
{
    for (int round = 0; round < 2; ++round) {  // not implemented, then error replies
        SCOPED_TRACE(round);
        // Round 0 leaves the host without scripts. Round 1 scripts errors for the listed methods;
        // setOverlay and activate are not among them, so they meet a missing method in both
        // rounds.
        if (round == 1)
            for (const char* m : {"playFile", "speakQuib", "pressKey", "typeText", "click", "lastApp",
                                  "permissionStatus", "requestPermission", "registerHotkeys", "pickFolder",
                                  "ocrScreen"})
                host.fail(m);
        EXPECT_FALSE(runTask(Native::playFile("/x.wav", 0.9)));
        EXPECT_FALSE(runTask(Native::speakQuib("hola", "es-ES", std::nullopt, 650, 0.52)));
        // Input is never told as delivered; the host's reason travels (no host: not allowed).
        const QString reason = round == 0 ? "NOT_ALLOWED" : "NO_PERMISSION";
        for (const InputResult& input : {runTask(Native::pressKey("t", {"cmd"})), runTask(Native::typeText("hola")),
                                         runTask(Native::click(1, 2))}) {
            EXPECT_FALSE(input.delivered);
            EXPECT_EQ(input.reason, reason);
        }
        EXPECT_FALSE(runTask(Native::registerHotkeys()));
        EXPECT_FALSE(runTask(Native::lastApp()));
        EXPECT_FALSE(runTask(Native::pickFolder()));
        // A failed permission query comes back as the ordinary status "denied", so its value does
        // not tell a caller whether the user refused or the host failed.
        EXPECT_EQ(runTask(Native::permission("microphone")), "denied");
        EXPECT_EQ(runTask(Native::requestPermission("speech")), "denied");
        // These two have no result to compare; the point is that a missing method does not throw
        // out of runTask, which would fail the test.
        runTask(Native::setOverlay(true));
        runTask(Native::activate());
    }
    // Only the screen reader lets a missing method through; an error reply is just nothing.
    EXPECT_FALSE(runTask(Native::ocrScreen()));
    // The error scripted in round 1 is still in place here; erasing it brings back the missing
    // method, which throws instead of giving an empty result.
    host.scripts.erase("ocrScreen");
    EXPECT_THROW(runTask(Native::ocrScreen()), QuibError);
}

TEST_F(NativeTest, WrappersSendTheirArgumentsAndReturnTheReplies)
{
    host.answer("playFile", true);
    host.answer("lastApp", "Firefox");
    host.answer("permissionStatus", "granted");
    host.answer("click", true);
    host.answer("pressKey", true);
    host.answer("speakQuib", true);
    host.answer("startSpeech", true);

    EXPECT_TRUE(runTask(Native::playFile("/s/ding.wav", 0.6)));
    EXPECT_EQ(host.last("playFile")->arguments, Value(map({{"path", "/s/ding.wav"}, {"volume", 0.6}})));
    EXPECT_EQ(runTask(Native::lastApp()), std::optional<QString>("Firefox"));
    EXPECT_EQ(runTask(Native::permission("screen")), "granted");
    EXPECT_EQ(host.last("permissionStatus")->arguments, Value(map({{"kind", "screen"}})));
    EXPECT_TRUE(runTask(Native::click(10.5, 20)).delivered);
    // The integer 20 arrives as the double 20.0, and without a window the "window" key is left out
    // rather than sent empty.
    EXPECT_EQ(host.last("click")->arguments, Value(map({{"x", 10.5}, {"y", 20.0}, {"double", false}})));
    // A click inside a named window that the host finds elsewhere or covered.
    host.fail("click", "OTHER_WINDOW");
    EXPECT_EQ(runTask(Native::click(10.5, 20, 77)).reason, "OTHER_WINDOW");
    EXPECT_EQ(host.last("click")->arguments,
              Value(map({{"x", 10.5}, {"y", 20.0}, {"double", false}, {"window", std::int64_t(77)}})));
    EXPECT_TRUE(runTask(Native::pressKey("t", {"cmd", "shift"})).delivered);
    EXPECT_EQ(host.last("pressKey")->arguments,
              Value(map({{"key", "t"}, {"mods", ValueList{Value("cmd"), Value("shift")}}})));
    EXPECT_TRUE(runTask(Native::speakQuib("¡Hola!", "es-ES", QString("Spanish (Spain)"), 650, 0.52)));
    const Value& speak = host.last("speakQuib")->arguments;
    EXPECT_EQ(speak["voice"], Value("Spanish (Spain)"));
    // The literal 650 is an integer, but the host must receive a floating value, hence the
    // comparison with 650.0.
    EXPECT_EQ(speak["cents"], Value(650.0));
    // A plain false carries no reason, so the wrapper fills in NOT_ALLOWED; an error reply's own
    // code, as with NO_POINTER below, is passed on unchanged.
    host.answer("click", false);
    EXPECT_EQ(runTask(Native::click(1, 1)).reason, "NOT_ALLOWED");
    host.fail("click", "NO_POINTER");
    EXPECT_EQ(runTask(Native::click(1, 1)).reason, "NO_POINTER");
    runTask(Native::startSpeech());
    // Unlike the window of a click, a device that was not given is still sent, as an empty string.
    EXPECT_EQ(host.last("startSpeech")->arguments, Value(map({{"locale", "es-ES"}, {"device", ""}})));
    runTask(Native::startSpeech("alsa_input.usb"));
    EXPECT_EQ(host.last("startSpeech")->arguments, Value(map({{"locale", "es-ES"}, {"device", "alsa_input.usb"}})));
}

TEST_F(NativeTest, AReplyOfTheWrongTypeReachesTheCaller)
{
    // A string where a bool is expected is not folded into an undelivered InputResult; it throws.
    host.answer("typeText", "yes");
    EXPECT_THROW(runTask(Native::typeText("hola")), QuibError);
}

TEST_F(NativeTest, OcrLinesKeepTheirOrderAndJoinIntoText)
{
    // The width is an int32 among doubles, so the check of w further down also shows that integer
    // numbers are accepted for these fields.
    auto line = [](const char* t, double y) {
        return Value(map({{"t", t}, {"x", 1.0}, {"y", y}, {"w", std::int32_t(30)}, {"h", 8.0}}));
    };
    host.answer("ocrScreen", map({{"width", 1440.0}, {"height", 900.0},
                                  {"lines", ValueList{line("Archivo", 3), line("Guardar", 40)}}}));
    const auto ocr = runTask(Native::ocrScreen());
    ASSERT_TRUE(ocr);
    ASSERT_EQ(ocr->lines.size(), 2u);
    EXPECT_DOUBLE_EQ(ocr->lines[1].y, 40);
    EXPECT_DOUBLE_EQ(ocr->lines[0].w, 30);
    EXPECT_EQ(ocr->text(), "Archivo\nGuardar");

    host.answer("ocrScreen", map({{"width", 1440.0}, {"height", 900.0}, {"lines", ValueList{}}}));
    // An empty list of lines is still a reading, with empty text. The null reply at the end gives
    // no reading at all.
    EXPECT_EQ(runTask(Native::ocrScreen())->text(), "");

    host.answer("ocrScreen", map({{"lines", ValueList{}}}));  // no size
    EXPECT_THROW(runTask(Native::ocrScreen()), QuibError);
    host.answer("ocrScreen", Value());
    EXPECT_FALSE(runTask(Native::ocrScreen()));
}

TEST_F(NativeTest, EventsReachTheirStreamsAfterTheHandlerReturned)
{
    NativeEvents& events = Native::events();
    // The spies are connected before anything is sent, so that a signal fired too early, from
    // inside send, would be counted as well.
    QSignalSpy speech(&events, &NativeEvents::speech);
    QSignalSpy hotkeys(&events, &NativeEvents::hotkey);
    QSignalSpy menu(&events, &NativeEvents::menu);
    QSignalSpy reopen(&events, &NativeEvents::reopen);

    host.send("speech", map({{"kind", "partial"}, {"text", "abre"}}));
    host.send("hotkey", map({{"id", std::int64_t(2)}}));
    host.send("menu", map({{"id", "settings"}}));
    host.send("reopen");
    // Malformed events are dropped without touching the streams.
    host.send("speech", map({{"kind", std::int32_t(1)}}));
    host.send("hotkey", "2");
    host.send("menu", Value());
    host.send("bogus", map({{"id", "x"}}));
    // Zero here holds for good and malformed events alike. That the malformed ones were dropped is
    // shown by the counts of exactly one after draining.
    EXPECT_EQ(speech.count() + hotkeys.count() + menu.count() + reopen.count(), 0);  // nothing inline

    quib::test::drainEvents();
    ASSERT_EQ(speech.count(), 1);
    const auto event = speech.at(0).at(0).value<SpeechEvent>();
    EXPECT_EQ(event.kind, "partial");
    EXPECT_EQ(event.text, "abre");
    ASSERT_EQ(hotkeys.count(), 1);
    EXPECT_EQ(hotkeys.at(0).at(0).toInt(), 2);
    ASSERT_EQ(menu.count(), 1);
    EXPECT_EQ(menu.at(0).at(0).toString(), "settings");
    EXPECT_EQ(reopen.count(), 1);
}

TEST_F(NativeTest, ACallTheHostNeverAnswersNeverCompletes)
{
    host.ignore("pickFolder");
    bool done = false;
    // Started by hand rather than through runTask, since no result will come; done turns true only
    // if the awaited reply arrives.
    auto task = [&]() -> QCoro::Task<> {
        co_await Native::pickFolder();
        done = true;
    }();
    quib::test::drainEvents();
    // Shows that the request did reach the host, so the task is unfinished for want of a reply and
    // not because nothing was sent.
    EXPECT_EQ(host.methods(), QStringList({"pickFolder"}));
    EXPECT_FALSE(done);
}
