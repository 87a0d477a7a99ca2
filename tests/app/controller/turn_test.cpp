#include "tests/app/controller/controller_fixture.h"

using namespace quib;
using namespace quib::test;

namespace {

class Turn : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        c->phase = Phase::ready;
        c->notifyListeners();
        drainEvents();
    }
    // Says `text` in the background; the test moves virtual time.
    void sayLater(const QString& text) { fireAndForget(c->say(text)); drainEvents(); }
};

} // namespace

TEST_F(Turn, WithSpeakingOffATextTalksForItsEstimateAndItsBubbleGoesLater)
{
    c->settings.speak = false;
    struct Case {
        int length;
        int talkMs;
        int bubbleMs;  // after speaking ends
    };
    for (const Case& k : std::vector<Case>{{10, 2500, 5000}, {100, 5500, 5000}, {200, 11000, 5500}, {300, 14000, 7000}}) {
        SCOPED_TRACE(k.length);
        sayLater(QString(k.length, QLatin1Char('a')));
        EXPECT_EQ(c->mood, Mood::talking);
        clock.advance(Millis(k.talkMs - 1));
        EXPECT_EQ(c->mood, Mood::talking);
        clock.advance(Millis(1));
        EXPECT_NE(c->mood, Mood::talking);
        clock.advance(Millis(k.bubbleMs - 1));
        EXPECT_FALSE(c->bubble.isEmpty());
        clock.advance(Millis(1));
        EXPECT_TRUE(c->bubble.isEmpty());
    }
}

TEST_F(Turn, ALaughIsShownWholeSpokenWithoutItAndFollowedByAGiggle)
{
    const int soundsBefore = sounds_().size();
    sayLater("¡Jajaja! Vale 😄");
    EXPECT_EQ(c->bubble, "¡Jajaja! Vale 😄");
    drainEvents();
    EXPECT_EQ(host.last("speakQuib")->arguments["text"], channel::Value("¡ ! Vale"));
    EXPECT_FALSE(c->speaking);
    // No giggle files here: giggles are silent, and never fall back to a system sound.
    EXPECT_EQ(sounds_().size(), soundsBefore);

    sayLater("Hecho 😊");
    EXPECT_EQ(host.last("speakQuib")->arguments["text"], channel::Value("Hecho"));
}

TEST_F(Turn, BlankInputDoesNothingAndAFailedTurnApologisesAndListens)
{
    const QDateTime before = c->lastActivity;
    clock.advance(Millis(1000));
    runTask(c->submit("   \n"));
    EXPECT_EQ(c->lastActivity, before);
    EXPECT_TRUE(recorded.filter("“").isEmpty());

    // Without a model a turn apologises, then ends idle and listening.
    c->settings.speak = false;
    fireAndForget(c->submit("abre firefox"));
    drainEvents();
    EXPECT_EQ(submitted(), QStringList({"abre firefox"}));
    clock.advance(Millis(6000));
    EXPECT_TRUE(recorded.contains("Uy, algo me ha fallado. Inténtalo otra vez."));
    EXPECT_FALSE(c->thinking);
    EXPECT_TRUE(c->listening);
}

TEST_F(Turn, TimersRingAfterTheirMinutes)
{
    c->settings.speak = false;
    c->startTimer(3);
    clock.advance(Millis(3 * 60000 - 1));
    EXPECT_FALSE(recorded.contains("¡Ding ding! Han pasado 3 minutos."));
    clock.advance(Millis(1));
    EXPECT_EQ(c->bubble, "¡Ding ding! Han pasado 3 minutos.");
    EXPECT_TRUE(sounds_().contains("Submarine"));

    // Longer than one system timer holds (about 24.8 days): still the minutes asked for.
    c->startTimer(50000);
    clock.advance(Millis(qint64(50000) * 60000 - 1));
    EXPECT_FALSE(recorded.contains("¡Ding ding! Han pasado 50000 minutos."));
    clock.advance(Millis(1));
    EXPECT_EQ(c->bubble, "¡Ding ding! Han pasado 50000 minutos.");

    // Ringing during sleep leaves Quib sleeping once the line is said.
    c->asleep = true;
    c->mood = Mood::sleeping;
    c->startTimer(1);
    clock.advance(Millis(60000 + 14000));
    EXPECT_EQ(c->mood, Mood::sleeping);
}

TEST_F(Turn, AReplySaidPieceByPieceGrowsTheBubbleAndFallsSilentAtOnce)
{
    host.hold("speakQuib");
    host.answer("stopQuibVoice", true);
    const auto spoken = [&] {
        QStringList texts;
        for (const auto& call : host.calls)
            if (call.method == "speakQuib")
                texts << call.arguments["text"].toString().value_or(QString());
        return texts;
    };
    c->sayPart("Hace 22,5 grados.");
    drainEvents();
    EXPECT_EQ(c->bubble, "Hace 22,5 grados.");
    EXPECT_TRUE(c->speaking);
    EXPECT_EQ(c->mood, Mood::talking);
    c->sayPart("¿Sales?");
    bool done = false;
    fireAndForget([](QuibController& c, bool& done) -> QCoro::Task<> {
        co_await c.sayParts();
        done = true;
    }(*c, done));
    drainEvents();
    // The bubble grows at once; the voice says one sentence after the other.
    EXPECT_EQ(c->bubble, "Hace 22,5 grados. ¿Sales?");
    EXPECT_EQ(spoken(), QStringList{"Hace 22 coma 5 grados."});
    host.release("speakQuib", true);
    drainEvents();
    EXPECT_EQ(spoken(), QStringList({"Hace 22 coma 5 grados.", "¿Sales?"}));
    c->sayPart("Lleva paraguas.");
    EXPECT_EQ(c->bubble, "Hace 22,5 grados. ¿Sales? Lleva paraguas.");
    EXPECT_FALSE(done);

    // Silenced: the voice stops, the waiting sentence is dropped, the silenced one is not said
    // again by the fallback voice, and the reply is over.
    c->silence();
    drainEvents();
    ASSERT_NE(host.last("stopQuibVoice"), nullptr);
    host.release("speakQuib", false); // the host's answer for a stopped sentence
    drainEvents();
    EXPECT_TRUE(done);
    EXPECT_FALSE(c->speaking);
    EXPECT_EQ(spoken().size(), 2);
    EXPECT_FALSE(speechLog.contains("¿Sales?")) << speechLog.join(" | ").toStdString();
    EXPECT_EQ(c->bubble, "Hace 22,5 grados. ¿Sales? Lleva paraguas."); // what was shown stays
}
