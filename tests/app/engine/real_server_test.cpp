// The engine against the real inference server with its tiny models (tests/support/real_llama.h).
#include "app/services/engine/engine.h"
#include "app/services/errors.h"
#include "tests/app/engine/async_helpers.h"
#include "tests/fakes/temp_paths.h"
#include "tests/support/real_llama.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace quib;
using namespace quib::test;

namespace {

// Real time: the server's work is real, and no timer is waited out here.
class EngineRealServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before the engine is built, so `engine` stays null on a
        // machine without the real server.
        if (!realLlamaDir())
            GTEST_SKIP() << kNoRealLlama;
        EngineSetup setup;
        setup.systemServers = {*realLlamaDir() + "/llama-server"};
        engine = std::make_unique<Engine>(*clock, paths, endpoints, setup);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a skip or a failed assertion in SetUp, hence the
        // null check. Stopping here also covers a test that ended early with its server still
        // running.
        if (engine)
            runTask(engine->stop());
    }
    // Puts the tiny model at the path where the engine looks for this spec, then loads it with up
    // to 60 s of real time. The spec has only an id and a file name. A failed ASSERT here returns
    // from this helper alone, and the calling test goes on.
    void start(const QString& name)
    {
        ModelSpec spec;
        spec.id = name;
        spec.fileName = name;
        ASSERT_TRUE(placeTinyModel(name, engine->modelFile(spec)));
        runTask(engine->start(spec), std::chrono::seconds(60));
        ASSERT_TRUE(engine->port());
    }
    // The failure's text form, "" when `task` succeeds.
    template <typename T>
    QString failureOf(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
        } catch (const std::exception& error) {
            return textFormOf(error);
        }
        return {};
    }

    std::unique_ptr<Clock> clock = makeSystemClock();
    TempPaths paths;
    Endpoints endpoints;
    std::unique_ptr<Engine> engine;
};

} // namespace

TEST_F(EngineRealServerTest, MeasuresPromptAndReplySpeedAndWordsPerToken)
{
    start("tiny-scripted.gguf");
    const ModelSpeed speed = runTask(engine->measureSpeed());
    EXPECT_GT(speed.promptTokensPerSec, 0);
    EXPECT_GT(speed.tokensPerSec, 0);
    // A byte-level vocabulary gives a few characters per token: between 0.1 and 1 word.
    EXPECT_GT(speed.wordsPerToken, 0.1);
    EXPECT_LT(speed.wordsPerToken, 1);
    // The product is compared with the very fields it comes from, so the check holds at whatever
    // speed this machine reaches.
    EXPECT_DOUBLE_EQ(speed.wordsPerSec(), speed.tokensPerSec * speed.wordsPerToken);
    std::printf("tiny-scripted here: %.0f prompt tokens/s, %.0f tokens/s, %.2f words/token\n",
                speed.promptTokensPerSec, speed.tokensPerSec, speed.wordsPerToken);

    // After the stop the same call must fail with the engine's own message. TearDown then stops
    // the engine a second time, so `stop()` has to accept an engine that is already stopped.
    runTask(engine->stop());
    EXPECT_EQ(failureOf(engine->measureSpeed()), "Exception: La IA no está cargada");
}

TEST_F(EngineRealServerTest, CountsAConversationAsTheServerDoes)
{
    start("tiny-scripted.gguf");
    const std::vector<Message> messages{{"system", "Eres Quib. Hablas siempre en español."},
                                        {"user", "¿Qué tiempo hace hoy en Bilbao? 🌧️"}};
    // The count is taken before the chat, from the same messages; the reply then carries the
    // server's own figure, and the two must be equal. The accents and the emoji bring multi-byte
    // characters into that comparison.
    const int counted = runTask(engine->promptTokens(messages));
    nlohmann::ordered_json schema;
    schema["type"] = "object";
    const ChatReply reply = runTask(engine->chatReply(messages, schema));
    EXPECT_GT(counted, 10);
    EXPECT_EQ(reply.promptTokens, counted);
    EXPECT_FALSE(reply.cut);
    // The comparison is exact, down to key order and spacing, so it depends on the tiny model
    // giving this one scripted answer.
    EXPECT_EQ(reply.content, R"({"say":"¡Hola! Soy Quib.","actions":[],"continue":false})");
}
