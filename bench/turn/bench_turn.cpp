// How much of each turn's prompt the real inference server takes from its prompt cache. Three
// turns with history, the clock one minute later at each, against llama-server. The figure that
// counts is with tiny-scripted.gguf, whose replies are as short as a real model's: first with the
// prompt as the app sends it (the time after the newest request), then with the time on the
// system prompt's first line (the reference: how the prompt used to read). tiny-random.gguf's
// replies are noise of any length, so its figure is for information. Turns 2 and 3 of each
// conversation count.
#include "app/platform/clock.h"
#include "app/services/agent/agent.h"
#include "app/services/agent/agent_reply.h"
#include "app/services/agent/turn_messages.h"
#include "app/services/engine/engine.h"
#include "app/services/errors.h"
#include "app/services/settings.h"
#include "bench/support/bench_seams.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>

#include <cstdio>
#include <functional>

using namespace quib;
using namespace quib::bench;

namespace {

// The scripted model answers alike every time; a model of random weights answers at length or
// briefly by chance: enough of its conversations that the median is not one of them.
constexpr int kScriptedConversations = 3;
constexpr int kReferenceConversations = 2;
constexpr int kRandomConversations = 5;
const char* const kRequests[] = {"hola, ¿qué tal estás hoy?", "cuéntame un chiste corto de informáticos",
                                 "¿y qué tiempo hará mañana en Bilbao?"};

// The system clock with the wall time moved on by hand (waits and timers stay real).
class MovableClock final : public Clock {
public:
    explicit MovableClock(Clock& real) : real_(real) {}
    void moveOn(Millis by) { offsetMs_ += by.count(); }
    QDateTime now() const override { return real_.now().addMSecs(offsetMs_); }
    qint64 monotonicMs() const override { return real_.monotonicMs(); }
    std::unique_ptr<TimerHandle> singleShot(Millis delay, std::function<void()> onFire) override
    {
        return real_.singleShot(delay, std::move(onFire));
    }
    std::unique_ptr<TimerHandle> periodic(Millis interval, std::function<void()> onFire) override
    {
        return real_.periodic(interval, std::move(onFire));
    }

private:
    Clock& real_;
    qint64 offsetMs_ = 0;
};

struct Figures {
    std::vector<double> evaluated;
    std::vector<double> total;
};

// What the agent would say of a reply; empty when nothing sayable arrived.
QString saidOf(const ChatReply& reply)
{
    try {
        return parseReply(reply).say;
    } catch (const QuibError&) {
        return {};
    }
}

// The conversation as it used to start: the time at the end of the system prompt's first line,
// the request unchanged and kept so.
// A turn's start: the request as the history keeps it, and the conversation sent.
struct TurnStart {
    Message request;
    TurnMessages messages;
};

TurnStart timeFirst(const Agent& agent, const QString& text)
{
    const Message plain{QStringLiteral("user"), text};
    const std::vector<Message> sent = agent._conversation(plain).messages();
    QStringList lines = sent.front().content.split(QLatin1Char('\n'));
    lines[0] += QLatin1Char(' ') + agent._request(QString()).content.trimmed();  // the time alone
    return {plain, TurnMessages({QStringLiteral("system"), lines.join(QLatin1Char('\n'))},
                                std::vector<Message>(sent.begin() + 1, sent.end() - 1), plain)};
}

// Conversations of three turns, each turn built and kept in the history by the agent itself
// (or laid out by `layout`). Actions are not run: a model of random weights asks for anything.
Figures converse(Engine& engine, Agent& agent, MovableClock& clock, int conversations,
                 const std::function<TurnStart(const Agent&, const QString&)>& layout)
{
    Figures figures;
    const auto schema = agent._schema();
    for (int c = 0; c < conversations; ++c) {
        agent.clearHistory();
        for (int turn = 0; turn < 3; ++turn) {
            clock.moveOn(Millis(60000));
            const QString text = QString::fromUtf8(kRequests[turn]);
            const auto [request, messages] = layout(agent, text);
            const ChatReply reply = await(engine.chatReply(messages.messages(), schema));
            agent._remember(request, saidOf(reply));
            if (turn > 0) {
                figures.evaluated.push_back(reply.promptEvaluated);
                figures.total.push_back(reply.promptTokens);
            }
        }
    }
    return figures;
}

// Keys named after what was measured: "turn_prompt_reuse" + `which` + "_pct".
void print(const char* which, const Figures& f)
{
    const double evaluated = median(f.evaluated);
    const double total = median(f.total);
    std::printf("turn_prompt_tokens_evaluated%s: %.0f\n", which, evaluated);
    std::printf("turn_prompt_tokens_total%s: %.0f\n", which, total);
    std::printf("turn_prompt_reuse%s_pct: %.1f\n", which, 100.0 * (1.0 - evaluated / total));
}

const auto asSent = [](const Agent& a, const QString& text) {
    const Message request = a._request(text);
    return TurnStart{request, a._conversation(request)};
};

// Puts the tiny model `fileName` where the engine looks for it and starts the server on it.
void startOn(Engine& engine, const QString& dir, const QString& fileName)
{
    ModelSpec model;
    model.fileName = fileName;
    QDir().mkpath(QFileInfo(engine.modelFile(model)).absolutePath());
    if (!QFile::exists(engine.modelFile(model)) && !QFile::copy(dir + QLatin1Char('/') + fileName, engine.modelFile(model)))
        throw QuibError(QStringLiteral("cannot copy ") + fileName);
    await(engine.start(model));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = qEnvironmentVariable("QUIB_LLAMA_DIR");
    if (dir.isEmpty() || !QFileInfo(dir + QStringLiteral("/llama-server")).isExecutable()) {
        std::printf("turn: skipped, no real llama-server (QUIB_LLAMA_DIR names none)\n");
        return 0;
    }

    auto system = makeSystemClock();
    MovableClock clock(*system);
    TempPaths paths;
    MemoryPreferences store;
    Settings settings(store);
    settings.load();
    settings.update([&] {
        settings.name = QStringLiteral("Ana");
        settings.memory = {QStringLiteral("le gusta el té verde"), QStringLiteral("vive en Bilbao")};
    });
    EngineSetup setup;
    setup.systemServers = {dir + QStringLiteral("/llama-server")};
    Engine engine(clock, paths, settings.endpoints, setup);
    QuietController controller;
    QNetworkAccessManager network;
    Agent agent(engine, settings, controller, clock, network);

    try {
        startOn(engine, dir, QStringLiteral("tiny-scripted.gguf"));
        const Figures now = converse(engine, agent, clock, kScriptedConversations, asSent);
        const Figures before = converse(engine, agent, clock, kReferenceConversations, timeFirst);
        await(engine.stop());
        std::printf("conversations: %d\n", kScriptedConversations);
        std::printf("conversations_time_first: %d\n", kReferenceConversations);
        print("", now);
        print("_time_first", before);
        std::printf("turn_prompt_reuse_target_pct: 85\n");
        std::fflush(stdout);

        // Information only: a random reply may run long enough for the turn's limit on a busy
        // machine, and that says nothing of the figure above.
        try {
            startOn(engine, dir, QStringLiteral("tiny-random.gguf"));
            const Figures random = converse(engine, agent, clock, kRandomConversations, asSent);
            std::printf("conversations_random: %d\n", kRandomConversations);
            print("_random", random);
        } catch (const std::exception& error) {
            std::printf("turn_prompt_reuse_random_pct: not measured (%s)\n", textFormOf(error).toUtf8().constData());
        }
        await(engine.stop());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_turn: %s\n", textFormOf(error).toUtf8().constData());
        return 1;
    }
    return 0;
}
