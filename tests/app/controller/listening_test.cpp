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
    EXPECT_EQ(c->bubble, "No consigo oírte. Pulsa «Dar permisos» o escríbeme tocándome.");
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

    c->pendingConsent = ConsentRequest{"Firefox", "tocar"};
    runTask(c->_startListening());
    EXPECT_TRUE(c->listening);
    EXPECT_NE(c->mood, Mood::listening);
}

TEST_F(Listening, MissingPermissionsAreNamedInSpanish)
{
    host.answer("permissionStatus", "notDetermined");
    host.answer("requestPermission", "denied");
    runTask(c->checkPermissions(true));
    EXPECT_EQ(c->missingPermissions, QStringList({"Micrófono", "Reconocimiento de voz"}));
    EXPECT_EQ(c->bubble, "Para oírte necesito el permiso de Micrófono y Reconocimiento de voz. Pulsa «Dar permisos».");

    host.answer("permissionStatus", "granted");
    runTask(c->checkPermissions(true));
    EXPECT_TRUE(c->missingPermissions.isEmpty());
    EXPECT_TRUE(c->listening);
}

// Listening switched off: Quib asks for nothing it would only need to listen.
TEST_F(Listening, WithListeningOffNoPermissionIsAskedForOrMissing)
{
    c->settings.listen = false;
    c->bubble = "Hola";
    host.answer("permissionStatus", "notDetermined");
    host.answer("requestPermission", "denied");
    runTask(c->checkPermissions(true));
    EXPECT_FALSE(host.last("requestPermission"));
    EXPECT_TRUE(c->missingPermissions.isEmpty());
    EXPECT_EQ(c->bubble, "Hola");

    // Switched off in the settings while something was missing: closing them leaves nothing
    // to grant.
    c->settings.listen = true;
    runTask(c->checkPermissions(true));
    ASSERT_FALSE(c->missingPermissions.isEmpty());
    c->openSettings();
    c->settings.listen = false;
    runTask(c->closeSettings());
    EXPECT_TRUE(c->missingPermissions.isEmpty());
    EXPECT_FALSE(c->listening);
}

// A microphone that fails at once: capture gives up after every line Quib says.
TEST_F(Listening, WithoutAWorkingMicrophoneEachAnswerKeepsItsBubbleAndTheProblemIsToldOnce)
{
    const QString cannotHear = "No consigo oírte. Pulsa «Dar permisos» o escríbeme tocándome.";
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

TEST_F(Listening, WithoutTheSpeechModelNothingListensAndNoPermissionIsAskedFor)
{
    removeSpeechModel();
    host.answer("permissionStatus", "granted");
    runTask(c->_startListening());
    EXPECT_FALSE(c->listening);
    EXPECT_FALSE(host.last("startSpeech"));

    // The host refuses the recognizer for want of its model: that is no permission to give.
    c->bubble = "Hola";
    host.answer("permissionStatus", "denied");
    runTask(c->checkPermissions(true));
    EXPECT_EQ(c->missingPermissions, QStringList{"Micrófono"});
    EXPECT_EQ(c->bubble, "Para oírte necesito el permiso de Micrófono. Pulsa «Dar permisos».");
}
