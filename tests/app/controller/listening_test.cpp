#include "tests/app/controller/controller_fixture.h"

using namespace quib;
using namespace quib::test;

namespace {

class Listening : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        c->phase = Phase::ready;
        c->settings.speak = false;
    }
    void hear(const char* kind, const QString& text = {})
    {
        host.send("speech", channel::map({{"kind", kind}, {"text", text}}));
        drainEvents();
    }
    // Counts over the whole life of the host's call log, so a caller has to compare two readings
    // to see a restart.
    int starts() const { return int(host.methods().count("startSpeech")); }
};

} // namespace

TEST_F(Listening, PartialsCommitAfterAPauseAndAFinalCommitsAtOnce)
{
    runTask(c->_startListening());
    EXPECT_EQ(c->mood, Mood::listening);
    hear("partial", "abre");
    clock.advance(Millis(300));
    hear("partial", "abre fire");
    clock.advance(Millis(300));
    hear("partial", "abre firefox");
    EXPECT_EQ(c->heard, "abre firefox");
    EXPECT_EQ(c->winMode, WinMode::bubble);
    // The wait runs from the latest partial. The first partial is already 600 ms old here, so a
    // wait of 1400 ms counted from it would have committed at 800 ms into this step; counted from
    // the third, it is still 1 ms short.
    clock.advance(Millis(1399));
    EXPECT_TRUE(c->listening);
    clock.advance(Millis(1));
    EXPECT_EQ(submitted(), QStringList({"abre firefox"}));
    EXPECT_FALSE(c->listening);  // no listening during the turn
    clock.advance(Millis(6000));  // the turn ends (no model here: it apologises) and listens again
    EXPECT_TRUE(c->listening);

    // A final result commits at once; the late timer finds nothing to do.
    hear("partial", "hola");
    hear("final", "hola Quib");
    EXPECT_EQ(submitted(), QStringList({"abre firefox", "hola Quib"}));
    clock.advance(Millis(2000));
    EXPECT_EQ(submitted().size(), 2);
}

TEST_F(Listening, ShortOrEmptyUtterancesRestartCapture)
{
    c->settings.interruptBySpeech = false; // the turn's apology would listen for a stop word
    struct Case {
        std::vector<std::pair<const char*, const char*>> events;
        bool restarted;      // capture started again
        bool commits;        // something reached a turn
    };
    const std::vector<Case> cases{
        {{{"final", "a"}}, true, false},
        {{{"ended", ""}}, true, false},
        {{{"error", "sin micrófono"}}, true, false},
        {{{"partial", "pon música"}, {"ended", ""}}, false, true},  // last: its turn keeps going
    };
    for (const auto& k : cases) {
        recorded.clear();
        runTask(c->_stopListening());
        runTask(c->_startListening());
        const int before = starts();
        for (const auto& [kind, text] : k.events)
            hear(kind, text);
        clock.advance(Millis(450));
        drainEvents();
        EXPECT_EQ(starts() > before, k.restarted) << k.events.front().first;
        EXPECT_EQ(!submitted().isEmpty(), k.commits) << k.events.front().first;
    }
}

TEST_F(Listening, TheThirdErrorInARowGivesUpAndAPartialResetsTheCount)
{
    runTask(c->_startListening());
    hear("error", "x");
    clock.advance(Millis(450));
    hear("partial", "ho");  // resets the count
    hear("final", "");      // nothing worth a turn: listening goes on
    for (int i = 0; i < 2; ++i) {
        hear("error", "x");
        clock.advance(Millis(450));
    }
    EXPECT_TRUE(c->listening);
    hear("error", "x");
    EXPECT_FALSE(c->listening);
    EXPECT_EQ(c->mood, Mood::idle);
    EXPECT_EQ(c->bubble, "No consigo oírte por el micrófono. Mira los ajustes de sonido o escríbeme tocándome.");
}

TEST_F(Listening, CaptureRespectsTheSettingTheTurnAndConsent)
{
    c->settings.listen = false;
    runTask(c->_startListening());
    EXPECT_FALSE(c->listening);

    c->settings.listen = true;
    c->thinking = true;
    runTask(c->_startListening());
    EXPECT_FALSE(c->listening);

    // The turn is still thinking, which blocked capture a moment ago. A pending question overrides
    // that, because its answer may be spoken, but the mood does not change to listening.
    c->pendingConsent = ConsentRequest{"Firefox", "tocar"};
    runTask(c->_startListening());
    EXPECT_TRUE(c->listening);
    EXPECT_NE(c->mood, Mood::listening);
}

// Listening switched off: Quib asks for nothing it would only need to listen.
TEST_F(Listening, WithListeningOffNothingIsMissingForIt)
{
    host.answerPermissions({{"microphone", "denied"}});
    c->settings.listen = false;
    c->bubble = "Hola";
    runTask(c->checkHearing(true));
    EXPECT_EQ(c->hearingProblem, HearingProblem::none);
    EXPECT_EQ(c->bubble, "Hola");

    // Switched off in the settings while something was missing: closing them leaves nothing to fix.
    c->settings.listen = true;
    runTask(c->checkHearing(true));
    ASSERT_EQ(c->hearingProblem, HearingProblem::noMicrophone);
    c->openSettings();
    c->settings.listen = false;
    runTask(c->closeSettings());
    EXPECT_EQ(c->hearingProblem, HearingProblem::none);
    EXPECT_FALSE(c->listening);
}

// A microphone that fails at once: capture gives up after every line Quib says.
TEST_F(Listening, WithoutAWorkingMicrophoneEachAnswerKeepsItsBubbleAndTheProblemIsToldOnce)
{
    const QString cannotHear = "No consigo oírte por el micrófono. Mira los ajustes de sonido o escríbeme tocándome.";
    const auto failCapture = [&] {
        for (int i = 0; i < 3 && c->listening; ++i) {
            hear("error");
            clock.advance(Millis(450));
        }
        EXPECT_FALSE(c->listening);
    };

    fireAndForget(c->say("Abro Firefox y busco recetas de tortilla."));
    clock.advance(Millis(2500));  // said; the bubble stays for 5000 ms more
    failCapture();
    EXPECT_EQ(c->bubble, "Abro Firefox y busco recetas de tortilla.");
    clock.advance(Millis(5000 - 3 * 450 - 1));
    EXPECT_EQ(c->bubble, "Abro Firefox y busco recetas de tortilla.");
    clock.advance(Millis(1));
    EXPECT_EQ(c->bubble, cannotHear);  // told after the answer's full time

    fireAndForget(c->say("Vale."));
    clock.advance(Millis(2500));
    failCapture();
    EXPECT_EQ(c->bubble, "Vale.");
    clock.advance(Millis(5000));
    EXPECT_EQ(c->bubble, "");  // not told again
    EXPECT_EQ(recorded.count(cannotHear), 1);

    // Heard again, then lost again: a new problem, told again.
    runTask(c->_startListening());
    hear("partial", "ho");
    hear("final", "");
    failCapture();
    EXPECT_EQ(c->bubble, cannotHear);
}

TEST_F(Listening, WithoutTheSpeechModelNothingListensAndNoProblemIsMadeOfIt)
{
    removeSpeechModel();
    runTask(c->_startListening());
    EXPECT_FALSE(c->listening);
    EXPECT_FALSE(host.last("startSpeech"));

    // The host refuses the recognizer for want of its model: that is the download's business,
    // not a problem to fix by hand.
    c->bubble = "Hola";
    host.answerPermissions({{"speech", "denied"}});
    runTask(c->checkHearing(true));
    EXPECT_EQ(c->hearingProblem, HearingProblem::none);
    EXPECT_EQ(c->bubble, "Hola");
}

namespace {

class HoldToTalk : public Listening {
protected:
    void SetUp() override
    {
        Listening::SetUp();
        c->settings.holdToTalk = true;
    }
    void press()
    {
        host.send("hotkey", channel::map({{"id", 1}}));
        drainEvents();
    }
    void letGo()
    {
        host.send("hotkeyReleased", channel::map({{"id", 1}}));
        drainEvents();
    }
};

} // namespace

TEST_F(HoldToTalk, ListensOnlyWhileHeldAndCommitsEverythingSaidAtTheRelease)
{
    runTask(c->_startListening());
    EXPECT_FALSE(c->listening); // not held: Quib does not listen

    press();
    EXPECT_TRUE(c->listening);
    EXPECT_EQ(c->mood, Mood::listening);
    hear("partial", "abre");
    clock.advance(Millis(3000)); // a pause while held commits nothing
    EXPECT_TRUE(submitted().isEmpty());
    // The recognizer ends an utterance at a pause; the hold goes on and the next one adds to it.
    const int starts = this->starts();
    hear("final", "abre firefox");
    EXPECT_EQ(this->starts(), starts + 1);
    EXPECT_TRUE(c->listening);
    hear("partial", "y busca");
    EXPECT_EQ(c->heard, "abre firefox y busca");
    hear("partial", "y busca recetas");
    letGo();
    EXPECT_EQ(submitted(), QStringList({"abre firefox y busca recetas"})); // at once
    EXPECT_FALSE(c->listening);

    clock.advance(Millis(8000)); // the turn ends; not held, so no listening
    EXPECT_FALSE(c->listening);
    EXPECT_FALSE(c->thinking);

    // A hold with nothing said commits nothing; a second hold starts afresh.
    press();
    letGo();
    press();
    hear("partial", "hola");
    letGo();
    EXPECT_EQ(submitted(), QStringList({"abre firefox y busca recetas", "hola"}));
}

// Where the desktop does not tell the release, the second press ends what the first began.
TEST_F(HoldToTalk, WithoutAReleaseASecondPressEndsIt)
{
    press();
    hear("partial", "pon música");
    clock.advance(Millis(2000));
    EXPECT_TRUE(submitted().isEmpty());
    press();
    EXPECT_EQ(submitted(), QStringList({"pon música"}));
    EXPECT_FALSE(c->holding);

    // The same with a key of the desktop's own that runs «velmora-quib --wake».
    clock.advance(Millis(8000));
    host.send("menu", channel::map({{"id", "wake"}}));
    drainEvents();
    EXPECT_TRUE(c->listening);
    hear("partial", "qué tiempo hace");
    host.send("menu", channel::map({{"id", "wake"}}));
    drainEvents();
    EXPECT_EQ(submitted(), QStringList({"pon música", "qué tiempo hace"}));
}

TEST_F(Listening, APauseStopsListeningUntilResumedAndTheTrayIsTold)
{
    runTask(c->_startListening());
    hear("partial", "abre fir");
    host.send("menu", channel::map({{"id", "listenOff"}}));
    drainEvents();
    EXPECT_FALSE(c->listening);
    EXPECT_EQ(c->heard, "");
    EXPECT_FALSE(c->settings.listen);
    EXPECT_EQ(preferences.read("listen"), QVariant(false)); // a restart stays paused
    EXPECT_EQ(host.last("showListening")->arguments, channel::map({{"on", false}}));
    clock.advance(Millis(3000));
    EXPECT_TRUE(submitted().isEmpty()); // what was half heard is dropped

    // Nothing restarts capture meanwhile: not a wake, not the hot key, not the end of a line.
    c->_onHotkey(1);
    fireAndForget(c->say("Hola"));
    clock.advance(Millis(8000));
    drainEvents();
    EXPECT_FALSE(c->listening);

    host.send("menu", channel::map({{"id", "listenOn"}}));
    drainEvents();
    EXPECT_TRUE(c->listening);
    EXPECT_EQ(host.last("showListening")->arguments, channel::map({{"on", true}}));
}

TEST_F(Listening, TheChosenMicrophoneIsUsedWhileListedAndAGoneOneIsToldOnce)
{
    const auto devices = [](std::initializer_list<const char*> ids) {
        channel::ValueList list;
        for (const char* id : ids)
            list.emplace_back(channel::map({{"id", id}, {"name", QStringLiteral("Micro %1").arg(id)}}));
        return channel::map({{"devices", std::move(list)}});
    };
    const auto deviceOfLastStart = [&] {
        return host.last("startSpeech")->arguments[QStringLiteral("device")].toString().value_or("?");
    };
    host.send("audioInputs", devices({"usb", "builtin"}));
    drainEvents();
    c->chooseMicrophone(AudioInput{"usb", "Micro usb"});
    EXPECT_EQ(preferences.read("micId"), QVariant("usb"));
    runTask(c->_startListening());
    EXPECT_EQ(deviceOfLastStart(), "usb");

    // Unplugged while listening: the default takes over at once, said once.
    host.send("audioInputs", devices({"builtin"}));
    drainEvents();
    const QString gone =
        "No encuentro el micrófono «Micro usb»; mientras vuelve, te oigo por el predeterminado del sistema.";
    EXPECT_EQ(c->bubble, gone);
    EXPECT_EQ(deviceOfLastStart(), "");
    clock.advance(Millis(9000)); // a note, not a fixture
    EXPECT_EQ(c->bubble, "");
    host.send("audioInputs", devices({"builtin", "hdmi"}));
    drainEvents();
    EXPECT_EQ(c->bubble, "");

    // Back again: used again, without a word.
    host.send("audioInputs", devices({"builtin", "usb"}));
    drainEvents();
    EXPECT_EQ(deviceOfLastStart(), "usb");
    EXPECT_EQ(c->bubble, "");
    EXPECT_EQ(recorded.count(gone), 1);

    // Gone while the settings are open: their list shows it, and no stale note waits behind them.
    c->openSettings();
    host.send("audioInputs", devices({"builtin"}));
    drainEvents();
    EXPECT_EQ(c->bubble, "");
    runTask(c->closeSettings());
    EXPECT_EQ(c->bubble, "");

    c->chooseMicrophone(std::nullopt);
    runTask(c->_stopListening());
    runTask(c->_startListening());
    EXPECT_EQ(deviceOfLastStart(), "");
}

// What Quib cannot hear with is told as it is on this desktop, and goes once it is fixed.
TEST_F(Listening, WithoutAMicrophoneQuibSaysSoAndTheProblemGoesWhenOneComes)
{
    host.answerPermissions({{"microphone", "denied"}});
    runTask(c->checkHearing(true));
    const QString noMicrophone = "No encuentro ningún micrófono. Conecta uno o elige otro en los ajustes de sonido; "
                                 "mientras tanto, tócame y escríbeme.";
    EXPECT_EQ(c->bubble, noMicrophone);
    EXPECT_FALSE(c->listening);
    EXPECT_TRUE(macWordsIn({c->bubble}).isEmpty());

    // One is plugged in: Quib looks again by itself, the note and its button go, and it listens.
    host.answerPermissions({});
    host.send("audioInputs",
              channel::map({{"devices", channel::ValueList{channel::map({{"id", "usb"}, {"name", "USB"}})}}}));
    drainEvents();
    EXPECT_EQ(c->bubble, "");
    EXPECT_TRUE(c->listening);
    c->openSettings(); // the settings' permission list has nothing more to say either
    EXPECT_EQ(recorded.count(noMicrophone), 1);
}

TEST_F(Listening, CaptureThatKeepsFailingPointsToTheSoundSettingsAndAHeardWordClearsIt)
{
    runTask(c->_startListening());
    for (int i = 0; i < 3; ++i) {
        hear("error", "No se pudo abrir el micrófono: el dispositivo de audio no se pudo abrir");
        clock.advance(Millis(450));
        drainEvents();
    }
    const QString fails = "No consigo oírte por el micrófono. Mira los ajustes de sonido o escríbeme tocándome.";
    EXPECT_EQ(c->bubble, fails);
    EXPECT_EQ(c->hearingProblem, HearingProblem::microphoneFails);
    clock.advance(Millis(9000)); // the note goes; the button under it stays
    EXPECT_EQ(c->bubble, "");
    EXPECT_EQ(c->hearingProblem, HearingProblem::microphoneFails);
    EXPECT_EQ(c->winMode, WinMode::bubble); // room for the button
    runTask(c->_startListening());
    hear("partial", "hola");
    EXPECT_EQ(c->hearingProblem, HearingProblem::none);
}
