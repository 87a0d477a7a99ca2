/*
 * Checks how the controller asks for permission, has a step confirmed and shows where a click will
 * land. ask() and start() launch the task and let it run up to its wait. The test then answers
 * through submit(), answerConsent(), toggleInput() or the host, and drains the events before it
 * reads the result, which stays empty while the task still waits.
 */
#include "app/services/errors.h"
#include "tests/app/controller/controller_fixture.h"

using namespace quib;
using namespace quib::test;

namespace {

class Consents : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        // The phase is set directly, which skips the welcome. The reset test relies on it when it
        // expects the phase to go back to Phase::welcome.
        c->phase = Phase::ready;
    }

    // Starts a question and lets it reach its wait.
    std::shared_ptr<std::optional<Consent>> ask(const QString& target, const QString& verb)
    {
        return start(c->askConsent(target, verb));
    }
    template <typename T>
    std::shared_ptr<std::optional<T>> start(QCoro::Task<T> task)
    {
        // Shared by the caller and the coroutine, because the coroutine goes on after start() has
        // returned. A task that throws leaves it empty, just like one that still waits.
        auto out = std::make_shared<std::optional<T>>();
        // The lambda takes the task and the result as parameters instead of capturing them. A
        // coroutine keeps its parameters in its own frame, whereas captures would be gone with the
        // temporary lambda at the end of this statement.
        fireAndForget([](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> result) -> QCoro::Task<> {
            *result = co_await std::move(t);
        }(std::move(task), out));
        drainEvents();
        return out;
    }
};

} // namespace

TEST_F(Consents, SpokenAnswersRefusalsWinAndOnlySiempreItselfStandsForGood)
{
    struct Case {
        const char* text;
        std::optional<Consent> answer;
    };
    // Words count only when whole: "noche" and "sino" contain "no" but refuse nothing. "nunca"
    // wins over the "sí" before it, and "claro, siempre" is a yes for this one time. An empty
    // answer means that the text settled nothing.
    const std::vector<Case> cases{
        {"sí pero nunca", Consent::never},
        {"no", Consent::no},
        {"Mejor no, gracias", Consent::no},
        // A "no" anywhere outweighs "siempre": only "siempre" itself is a yes for good.
        {"siempre no", Consent::no},
        {"no siempre, solo esta vez", Consent::no},
        {"Siempre", Consent::always},
        {"sí, siempre", Consent::always},
        {"Si siempre.", Consent::always},
        {"claro, siempre", Consent::once},
        {"siempre que me avises", std::nullopt},
        {"sí", Consent::once},
        {"Sí", Consent::once},
        {"vale", Consent::once},
        {"OK", Consent::once},
        {"por supuesto", Consent::once},
        {"noche", std::nullopt},
        {"sino", std::nullopt},
        {"quizá", std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        auto answer = ask("Firefox", "tocar");
        ASSERT_TRUE(c->pendingConsent);
        runTask(c->submit(k.text));
        drainEvents();
        EXPECT_EQ(*answer, k.answer);
        if (!k.answer) {
            EXPECT_TRUE(c->pendingConsent);  // still waiting, listening again
            EXPECT_TRUE(c->listening);
            // Closes the question that is still open, so that the next case does not start with it
            // and the check below holds either way.
            c->answerConsent(Consent::no);
            drainEvents();
        }
        EXPECT_FALSE(c->pendingConsent);
    }
}

TEST_F(Consents, TheCardShowsGuillemetsTheVoiceDoesNotAndTheFirstTapWins)
{
    auto answer = ask("Safari", "tocar");
    EXPECT_EQ(c->bubble, "¿Me das permiso para tocar «Safari»? Di «sí», «siempre», «no» o «nunca», o pulsa un botón.");
    EXPECT_EQ(c->winMode, WinMode::consent);
    EXPECT_EQ(c->mood, Mood::idle);
    const auto* spoken = host.last("speakQuib");
    ASSERT_TRUE(spoken);
    // The voice gets the bare question, while the list of possible answers stands only in the
    // bubble.
    EXPECT_EQ(spoken->arguments["text"], channel::Value("¿Me das permiso para tocar Safari?"));

    // Both taps come before any event is handled, so the second meets a question that is answered
    // but not yet taken down. It must not turn never into once.
    c->answerConsent(Consent::never);
    c->answerConsent(Consent::once);
    drainEvents();
    EXPECT_EQ(*answer, Consent::never);
    EXPECT_EQ(c->bubble, "");
    EXPECT_FALSE(c->speaking);
}

TEST_F(Consents, ATapAnswersWhileTheQuestionIsStillBeingSpoken)
{
    host.ignore("speakQuib");  // the voice has not finished...
    auto answer = ask("Firefox", "ver");
    EXPECT_TRUE(c->speaking);
    c->answerConsent(Consent::once);  // ...a tap still answers at once
    drainEvents();
    EXPECT_EQ(*answer, Consent::once);
    EXPECT_FALSE(c->pendingConsent);
    EXPECT_FALSE(c->listening);  // not reopened for an answered question
}

TEST_F(Consents, AConfirmationShowsWhatTheStepWillDoAndAsksForYesOrNo)
{
    auto answer = start(c->confirmStep("Gedit", "escribir", "Texto: «hola»"));
    ASSERT_TRUE(c->pendingConsent);
    EXPECT_EQ(c->pendingConsent->kind, ConsentKind::confirmation);
    // The detail travels with the pending question. Neither the bubble nor the voice repeats it.
    EXPECT_EQ(c->pendingConsent->detail, "Texto: «hola»");
    EXPECT_EQ(c->bubble, "¿Me das permiso para escribir «Gedit»? Di «sí» o «no», o pulsa un botón.");
    EXPECT_EQ(c->winMode, WinMode::consent);
    EXPECT_EQ(host.last("speakQuib")->arguments["text"], channel::Value("¿Me das permiso para escribir Gedit?"));
    runTask(c->submit("vale"));
    drainEvents();
    // A yes to a confirmation has the same value as a permission for one time, so callers need no
    // further case for it.
    EXPECT_EQ(*answer, Consent::once);
    EXPECT_FALSE(c->pendingConsent);
}

TEST_F(Consents, AResetWithdrawsTheQuestionAndCallsItsTurnOff)
{
    bool cancelled = false;
    // start() would not do here, since its empty result cannot tell a cancelled task from a
    // waiting one. The reference to cancelled stays valid because the task ends within this test.
    fireAndForget([](QuibController* c, bool& out) -> QCoro::Task<> {
        try {
            co_await c->askConsent("Firefox", "escribir");
        } catch (const TurnCancelled&) {
            out = true;
        }
    }(c.get(), cancelled));
    drainEvents();
    ASSERT_TRUE(c->pendingConsent);
    runTask(c->wipeAllData());
    drainEvents();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(c->pendingConsent);
    EXPECT_EQ(c->phase, Phase::welcome);
    EXPECT_EQ(c->bubble, "");
    c->answerConsent(Consent::once);  // a late tap on a card that is gone changes nothing
}

TEST_F(Consents, TheClickTargetShowsUntilTheHostEndsItOrATapCallsTheClickOff)
{
    // The host's answer is held back until release(), which gives the test time to look at the
    // state while the frame is up.
    host.hold("showClickFrame");
    host.answer("hideClickFrame", true);
    const QRectF box(10, 20, 30, 40);

    // Shown to its end: the click goes ahead.
    auto goAhead = start(c->showClickTarget(box));
    EXPECT_TRUE(c->showingClickTarget);
    EXPECT_EQ(host.last("showClickFrame")->arguments,
              channel::Value(channel::map({{"x", 10.0}, {"y", 20.0}, {"w", 30.0}, {"h", 40.0}})));
    host.release("showClickFrame", true);
    drainEvents();
    EXPECT_EQ(*goAhead, true);
    EXPECT_FALSE(c->showingClickTarget);

    // Escape (the host ends it early).
    goAhead = start(c->showClickTarget(box));
    host.release("showClickFrame", false);
    drainEvents();
    EXPECT_EQ(*goAhead, false);

    // A tap on Quib calls the click off, even when the host's answer crosses it, and opens
    // nothing.
    goAhead = start(c->showClickTarget(box));
    // The tap decides at once, and the true released afterwards comes too late to change that.
    // Otherwise a click just called off would still go ahead.
    c->toggleInput();
    drainEvents();
    EXPECT_FALSE(c->inputOpen);
    EXPECT_TRUE(host.last("hideClickFrame"));
    host.release("showClickFrame", true);
    drainEvents();
    EXPECT_EQ(*goAhead, false);
    c->toggleInput();  // afterwards a tap opens the input row again
    EXPECT_TRUE(c->inputOpen);

    // A host that cannot show a frame does not stop the click.
    host.scripts.erase("showClickFrame");
    // Without an answer from the host the result is true: only its false or a tap calls the click
    // off.
    goAhead = start(c->showClickTarget(box));
    drainEvents();
    EXPECT_EQ(*goAhead, true);
}
