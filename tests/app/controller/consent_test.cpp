#include "tests/app/controller/controller_fixture.h"

using namespace quib;
using namespace quib::test;

namespace {

class Consents : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        c->phase = Phase::ready;
    }

    // Starts a question and lets it reach its wait.
    std::shared_ptr<std::optional<Consent>> ask(const QString& target, const QString& verb)
    {
        auto answer = std::make_shared<std::optional<Consent>>();
        fireAndForget([](QuibController* c, QString t, QString v, auto out) -> QCoro::Task<> {
            *out = co_await c->askConsent(t, v);
        }(c.get(), target, verb, answer));
        drainEvents();
        return answer;
    }
};

} // namespace

TEST_F(Consents, SpokenAnswersFollowTheFourRulesInOrder)
{
    struct Case {
        const char* text;
        std::optional<Consent> answer;
    };
    const std::vector<Case> cases{
        {"sí pero nunca", Consent::never},  {"siempre no", Consent::always},
        {"no", Consent::no},                {"Mejor no, gracias", Consent::no},
        {"sí", Consent::once},              {"Sí", Consent::once},
        {"vale", Consent::once},            {"OK", Consent::once},
        {"por supuesto", Consent::once},    {"noche", std::nullopt},
        {"sino", std::nullopt},             {"quizá", std::nullopt},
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
    EXPECT_EQ(spoken->arguments["text"], channel::Value("¿Me das permiso para tocar Safari?"));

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
