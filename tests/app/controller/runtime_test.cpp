/*
 * Drives the controller through a whole life with a real server process behind it: start, sleep,
 * switching off, walking, a reset, the next start and a crash. SetUp stores an onboarded user and
 * puts the replies and the model file in place, but starts nothing; a test does that with
 * _startRuntime, or with makeController and init for a later start of the app. Time is virtual
 * while the server's sockets are real, so steps that wait on the server go through pumpTimers, and
 * plain waiting through passSeconds. What happened is read from the recorded bubbles, the calls
 * the fake host received and the fake window.
 */
#include "tests/app/controller/controller_fixture.h"
#include "tests/app/engine/async_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

using namespace quib;
using namespace quib::test;

namespace {

// Normal use with the stand-in inference server as the installed one.
class Runtime : public ControllerFixture {
protected:
    QStringList systemServers() const override { return {qEnvironmentVariable("QUIB_STANDIN_SERVER")}; }

    void SetUp() override
    {
        ControllerFixture::SetUp();
        // Stored through update, since the tests of a next start build a second controller that
        // reads these values back.
        c->settings.update([&] {
            c->settings.name = "Ana";
            c->settings.modelId = "lite";
            c->settings.onboarded = true;
        });
        c->phase = Phase::ready;
        c->notifyListeners();
        drainEvents();
        // Assigned directly, so it holds for this controller alone: one made later from the store
        // speaks again, which the test of the system voice relies on.
        c->settings.speak = false;
        // Whatever Quib is asked, the stand-in model answers in prose.
        QFile replies(paths.cacheDir() + "/replies.json");
        ASSERT_TRUE(replies.open(QIODevice::WriteOnly));
        replies.write(R"([{"content":"Vale."},{"content":"Vale."},{"content":"Vale."},{"content":"Vale."}])");
        replies.close();
        qputenv("QUIB_STANDIN_REPLIES", replies.fileName().toLocal8Bit());  // lines take their estimated time, in virtual time
        // The model file in place (sparse: the stand-in server only checks that it is there).
        const ModelSpec lite = *modelById("lite");
        QDir().mkpath(QFileInfo(c->engine.modelFile(lite)).absolutePath());
        QFile model(c->engine.modelFile(lite));
        ASSERT_TRUE(model.open(QIODevice::WriteOnly) && model.resize(lite.sizeBytes));
    }

    // Runs `task` against the real server while virtual time passes only when nothing is on
    // its way over a socket.
    void run(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        // The task runs as far as it can at once; pumpTimers then moves it along until it is done
        // or `limit` is reached, and an exception it ended with shows up as a failure text.
        auto state = launch(std::move(task));
        ASSERT_TRUE(pumpTimers(clock, [&] { return state->done; }, limit));
        ASSERT_EQ(state->failure(), "");
    }
    // Goes in steps of 100 ms, so 20 seconds are 200 steps, and a timer started by another one on
    // the way still gets its turn within the same wait. It does not wait for sockets.
    void passSeconds(int seconds)
    {
        for (int i = 0; i < seconds * 10; ++i)
            clock.advance(Millis(100));
    }
};

} // namespace

TEST_F(Runtime, StartsTheServerAndGreetsTheNewUser)
{
    // An unset variable reads as an empty string; checked first, so that a badly set up run fails
    // here with a plain cause.
    ASSERT_FALSE(systemServers().front().isEmpty());
    run(c->_startRuntime(true));
    EXPECT_TRUE(c->engine.running());
    // Compared from the waking line to the end: the bubbles of the welcome before it do not count,
    // while an extra one after the greeting would fail the test.
    EXPECT_EQ(recorded.mid(recorded.indexOf("Despertando…")),
              QStringList({"Despertando…", "¡Hola! Bienvenido, Ana. ¿Qué quieres que haga para empezar?"}));
    EXPECT_EQ(c->appearCount, 1);
    EXPECT_TRUE(host.last("registerHotkeys"));
    EXPECT_TRUE(sounds_().contains("Pop"));  // "hello" without a sound file
    EXPECT_TRUE(c->idleTimer && c->wanderTimer);
}

TEST_F(Runtime, AServerThatCannotStartLeavesQuibAwakeWithTheReason)
{
    c->settings.modelId = "does-not-exist";
    c->settings.listen = false;  // so that nothing starts listening either
    run(c->_startRuntime(false));
    EXPECT_EQ(c->mood, Mood::idle);
    EXPECT_EQ(c->bubble, "No pude arrancar mi cerebro 😵 No tengo ningún modelo de IA. Elige uno en Ajustes para "
                         "descargarlo.");
    // Neither timer exists after a failed start, so Quib will not doze off or walk away from the
    // reason it shows.
    EXPECT_FALSE(c->idleTimer);
    EXPECT_FALSE(c->wanderTimer);
}

TEST_F(Runtime, FallsAsleepAfterTheIdleTimeAndOnlyWhenFree)
{
    // The sleep sound has a file of its own here, so it cannot be mistaken for another.
    QFile sleepSound(sounds.path() + "/sleep.wav");
    ASSERT_TRUE(sleepSound.open(QIODevice::WriteOnly));
    sleepSound.close();
    // A sound with a file goes out as playFile, which the fixture does not answer by itself as it
    // does playSound.
    host.answer("playFile", true);
    run(c->_startRuntime(false));
    // Starts the idle count afresh, so the time the start took is not part of the 120 s measured
    // below.
    c->_activity();
    clock.advance(Millis(119900));
    EXPECT_FALSE(c->asleep);
    EXPECT_FALSE(host.last("playFile"));
    clock.advance(Millis(5100));  // the first idle check at or after 120 s
    EXPECT_TRUE(c->asleep);
    EXPECT_EQ(c->mood, Mood::sleeping);
    EXPECT_EQ(c->bubble, "Zzz… (tócame o pulsa Super+Mayús+O para despertarme)");
    drainEvents();
    const channel::MethodCall* played = host.last("playFile");
    ASSERT_TRUE(played);
    EXPECT_EQ(played->arguments["path"], channel::Value(sleepSound.fileName()));
    EXPECT_EQ(played->arguments["volume"], channel::Value(0.6));
    clock.advance(Millis(6000));
    EXPECT_EQ(c->bubble, "");
    EXPECT_EQ(c->mood, Mood::sleeping);

    // Typing wakes silently; the hot key wakes with its line.
    run(c->submit("hola"));
    EXPECT_FALSE(c->asleep) << recorded.join(" | ").toStdString();
    // Has to be checked before the hot key is used: `recorded` keeps growing, and the hot key adds
    // this very line.
    EXPECT_FALSE(recorded.contains("¡Ya estoy aquí! Dime."));
    passSeconds(20);
    run(c->_sleep());
    c->_onHotkey(1);
    passSeconds(1);
    EXPECT_FALSE(c->asleep);
    EXPECT_TRUE(recorded.contains("¡Ya estoy aquí! Dime."));

    // Never with the row open, nor with the idle time switched off.
    for (const bool rowOpen : {true, false}) {
        // Each pass lifts one condition: first the row is open with the usual 120 s limit, then it
        // is closed with a limit of 0, which means no sleep at all. Both wait 300 s, well past the
        // limit that would apply.
        c->inputOpen = rowOpen;
        c->settings.idleSleepSec = rowOpen ? 120 : 0;
        c->_activity();
        passSeconds(300);
        EXPECT_FALSE(c->asleep) << rowOpen;
    }
}

TEST_F(Runtime, TheSecondHotKeySwitchesOffAndOnAgain)
{
    run(c->_startRuntime(false));
    passSeconds(10);
    c->_onHotkey(2);
    passSeconds(10);
    EXPECT_TRUE(c->poweredOff);
    EXPECT_FALSE(window.visible);
    EXPECT_FALSE(c->engine.running());
    EXPECT_TRUE(recorded.contains("Hasta luego, Ana. Pulsa Super+Alt+O cuando me necesites."));

    recorded.clear();
    c->_onHotkey(2);
    // Pumped instead of passing seconds, because the server starts again and its answers arrive in
    // real time.
    ASSERT_TRUE(pumpTimers(clock, [&] { return c->bubble.startsWith("¡Hola de nuevo"); }));
    EXPECT_FALSE(c->poweredOff);
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.rect.size(), QSizeF(400, 360));
    EXPECT_EQ(c->bubble, "¡Hola de nuevo, Ana! ¿En qué te ayudo?");
    // One appearance at the start and one at the return.
    EXPECT_EQ(c->appearCount, 2);
}

TEST_F(Runtime, SettingsAskedForWhileQuibSwitchesOffStayOnScreen)
{
    // Asked during the farewell, and while the engine stops after it.
    for (const bool duringFarewell : {true, false}) {
        SCOPED_TRACE(duringFarewell);
        run(c->_startRuntime(false));
        passSeconds(10);
        recorded.clear();
        c->_onHotkey(2);
        // The two moments are told apart by what shows first: poweredOff is set once the farewell
        // is over, whereas the first bubble after the clear above is the farewell itself.
        if (!duringFarewell)
            ASSERT_TRUE(pumpTimers(clock, [&] { return c->poweredOff; }));
        else
            ASSERT_TRUE(pumpTimers(clock, [&] { return recorded.size() > 0; }));
        c->_onMenu("settings");
        passSeconds(10);
        EXPECT_TRUE(c->settingsOpen);
        EXPECT_TRUE(window.visible);
        // Opening the settings keeps the window but does not bring the engine back; closing them
        // does, and switches Quib on again.
        EXPECT_FALSE(c->engine.running());

        run(c->closeSettings());
        ASSERT_TRUE(pumpTimers(clock, [&] { return c->engine.running(); }));
        EXPECT_FALSE(c->poweredOff);
        EXPECT_TRUE(window.visible);
    }
}

TEST_F(Runtime, AWalkNearTheCornerKeepsTenPointsFromTheEdges)
{
    // Starts 5 points from both edges (1440 and 875), already inside the margin, so a walk has to
    // bring the anchor back to 1430 and 865 at most.
    c->settings.update([&] {
        c->settings.anchorX = 1435;
        c->settings.anchorY = 870;
    });
    int walks = 0;
    for (int tick = 0; tick < 16; ++tick) {  // about half of the ticks walk
        // The mood and the bubble are put back before each tick, since anything left over from the
        // last one could keep Quib from walking.
        c->mood = Mood::idle;
        c->bubble.clear();
        const int before = window.boundsSet;
        run(c->_wanderTick());
        EXPECT_FALSE(c->wandering);
        // A tick without a walk leaves the anchor where it was, possibly still inside the margin,
        // so the limits are checked after real walks; the count below makes sure there was at
        // least one.
        if (window.boundsSet == before)
            continue;
        ++walks;
        EXPECT_EQ(window.boundsSet - before, 28);
        EXPECT_LE(c->settings.anchorX, 1440 - 10 + 1e-9);
        EXPECT_LE(c->settings.anchorY, 875 - 10 + 1e-9);
        EXPECT_EQ(c->mood, Mood::idle);
    }
    EXPECT_GT(walks, 0);

    c->bubble = "Hola";
    const double x = c->settings.anchorX;
    const int moves = window.boundsSet;
    for (int tick = 0; tick < 6; ++tick)
        run(c->_wanderTick());
    EXPECT_EQ(window.boundsSet, moves);  // no walk with a bubble showing
    EXPECT_EQ(c->settings.anchorX, x);
}

TEST_F(Runtime, AResetWhileATurnWaitsOnConsentEndsItWithoutAWord)
{
    QFile replies(paths.cacheDir() + "/replies.json");
    ASSERT_TRUE(replies.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Replaces the prose replies before the server starts. The first asks to type and to continue,
    // which leads to the consent question; the second would be fetched if the turn went on after
    // it.
    replies.write(R"([{"content":"{\"say\":\"Vale.\",\"actions\":[{\"type\":\"type_text\",\"arg\":\"hola\"}],\"continue\":true}"},)"
                  R"({"content":"Hecho."}])");
    replies.close();
    host.answer("lastAppWindow", channel::map({{"name", "Gedit"}, {"window", std::int64_t(5)}}));
    run(c->_startRuntime(false));

    // Launched and not run: the turn stops at the consent question, so waiting for its end here
    // would run into the time limit.
    auto turn = launch(c->submit("escribe hola en gedit"));
    ASSERT_TRUE(pumpTimers(clock, [&] { return c->pendingConsent.has_value(); }));
    run(c->wipeAllData());
    // The wipe must also release the waiting turn; a turn left hanging on an answer that cannot
    // come would fail here.
    ASSERT_TRUE(pumpTimers(clock, [&] { return turn->done; }));
    // Leaves time for a late line, an apology or a restart of listening to show itself before the
    // checks.
    passSeconds(20);
    EXPECT_EQ(turn->failure(), "");
    EXPECT_EQ(c->phase, Phase::welcome);
    EXPECT_FALSE(c->thinking);
    EXPECT_FALSE(c->listening);
    EXPECT_EQ(c->bubble, "");
    EXPECT_FALSE(recorded.contains("Uy, algo me ha fallado. Inténtalo otra vez."));
    EXPECT_FALSE(host.last("typeText"));
    EXPECT_TRUE(c->settings.consents.isEmpty());
}

TEST_F(Runtime, TheNextStartGoesStraightToTheAssistantWhileTheModelIsThere)
{
    makeController();
    recordBubbles();
    run(c->init());
    EXPECT_EQ(c->phase, Phase::ready);
    EXPECT_TRUE(c->engine.running());
    EXPECT_EQ(c->bubble, "¡Hola de nuevo, Ana! ¿En qué te ayudo?");
    EXPECT_EQ(window.rect.size(), QSizeF(400, 360));  // the overlay with its bubble
    EXPECT_TRUE(c->idleTimer && c->wanderTimer);
    EXPECT_TRUE(c->settings.onboarded);
}

TEST_F(Runtime, TheSystemVoiceOpensWhileTheServerLoads)
{
    makeController();
    std::optional<bool> serverRunningAtOpen;
    // Set after the controller is made but before init; the fixture looks the callback up when a
    // voice opens. The first opening alone is kept, so a later one cannot hide the order.
    onVoiceOpen = [&] {
        if (!serverRunningAtOpen)
            serverRunningAtOpen = c->engine.running();
    };
    run(c->init());
    ASSERT_TRUE(serverRunningAtOpen.has_value());
    EXPECT_FALSE(*serverRunningAtOpen);  // not after it: the greeting would wait for the voice
    EXPECT_EQ(c->bubble, "¡Hola de nuevo, Ana! ¿En qué te ayudo?");
}

TEST_F(Runtime, AQuibThatDoesNotSpeakOpensNoVoiceUntilSpeakingIsSwitchedOn)
{
    // Through update, so that the controller made next reads it from the store; the direct
    // assignment in SetUp would be lost on it.
    c->settings.update([&] { c->settings.speak = false; });
    makeController();
    // Voices made for the first controller do not count.
    speechEnginesMade = 0;
    run(c->init());
    EXPECT_EQ(c->bubble, "¡Hola de nuevo, Ana! ¿En qué te ayudo?");  // shown, not said
    c->openSettings();
    // Opening and closing the settings without a change must not open a voice either.
    run(c->closeSettings());
    EXPECT_EQ(speechEnginesMade, 0);
    EXPECT_FALSE(host.last("prepareQuibVoice"));
    EXPECT_FALSE(host.last("speakQuib"));

    // Switched on in the settings: the voices open as they close, and Quib speaks.
    c->openSettings();
    c->settings.update([&] { c->settings.speak = true; });
    run(c->closeSettings());
    EXPECT_EQ(speechEnginesMade, 1);
    run(c->say("Vale."));
    EXPECT_TRUE(host.last("prepareQuibVoice"));
    EXPECT_TRUE(host.last("speakQuib"));
}

TEST_F(Runtime, AModelFileDeletedSinceLastTimeLeadsBackToTheWelcome)
{
    QFile::remove(c->engine.modelFile(*modelById("lite")));
    makeController();
    recordBubbles();
    drainEvents();
    // Counted after the events are drained, so that sounds still on their way from before are not
    // taken for those of this start.
    const qsizetype soundsBefore = sounds_().size();
    run(c->init());
    EXPECT_EQ(c->phase, Phase::welcome);
    EXPECT_FALSE(c->engine.running());
    EXPECT_EQ(window.rect.size(), QSizeF(600, 760));
    EXPECT_FALSE(c->settings.onboarded);                // in memory: the setup is to be done again
    EXPECT_EQ(preferences.values.value("onboarded"), QVariant(true));  // the store keeps it
    EXPECT_EQ(c->settings.modelId, "lite");
    drainEvents();
    EXPECT_EQ(sounds_().mid(soundsBefore), QStringList{"Pop"});  // "hello"
}

TEST_F(Runtime, AServerThatDiesTwiceIsToldInTheBubble)
{
    const QString pidFile = paths.cacheDir() + "/server.pid";
    // Set before the start, because the server process gets its environment when it is launched.
    qputenv("QUIB_STANDIN_PIDFILE", pidFile.toLocal8Bit());
    // Gives 0 when the file is missing or holds no number yet.
    const auto pid = [&] {
        QFile file(pidFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    };
    c->settings.listen = false;
    run(c->_startRuntime(false));
    const qint64 first = pid();
    // Must be above 0 before the kill: a pid of 0 would send the signal to the whole process
    // group, the test included.
    ASSERT_GT(first, 0);
    ::kill(pid_t(first), SIGKILL);
    // A changed pid is not enough, as the file may read 0 while the new server starts; the port
    // shows that the engine has taken it up.
    ASSERT_TRUE(pumpTimers(clock, [&] { return pid() != first && c->engine.port(); }));
    EXPECT_FALSE(c->bubble.startsWith("Mi cerebro"));  // the first death goes unnoticed by the user

    ASSERT_GT(pid(), 0);
    ::kill(pid_t(pid()), SIGKILL);
    // The second death is final: the engine stays down, and the bubble tells the user what to do.
    ASSERT_TRUE(pumpTimers(clock, [&] { return !c->engine.running(); }));
    EXPECT_EQ(c->bubble, "Mi cerebro se ha detenido y no he podido volver a arrancarlo. Apágame y vuelve a "
                         "encenderme para intentarlo de nuevo.");
    EXPECT_EQ(c->mood, Mood::idle);
    qunsetenv("QUIB_STANDIN_PIDFILE");
}
