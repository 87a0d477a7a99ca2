// A conversation turn's own overhead around the model: prompt, reply parsing, action dispatch
// and history, with the model's time taken out. Each round runs one two-step turn through the
// Agent and then sends the same two requests straight to the same stand-in server through the
// Engine (the reference); the overhead is the turn's time minus the reference's.
#include "app/platform/clock.h"
#include "app/platform/paths.h"
#include "app/platform/preferences.h"
#include "app/services/agent/agent.h"
#include "app/services/agent/agent_controller.h"
#include "app/services/engine/engine.h"
#include "app/services/errors.h"
#include "app/services/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

using namespace quib;
using nlohmann::ordered_json;

namespace {

// Warm-up rounds run exactly like the others, but their times are not recorded.
constexpr int kWarmup = 20;
constexpr int kRounds = 300;

// "continue":true is what makes the turn ask the model a second time. The results of these actions
// are spelled out again in main() for the reference, so a change here must be carried over there.
const char* const kFirstReply =
    R"({"say":"¡Marchando! Lo apunto y pongo el temporizador.","actions":[{"type":"remember","arg":"le gusta el té verde"},)"
    R"({"type":"set_timer","arg":"5 minutos"},{"type":"none","arg":""}],"continue":true})";
const char* const kSecondReply = R"({"say":"Listo, temporizador de 5 minutos en marcha.","actions":[],"continue":false})";

// QTemporaryDir deletes its folder when destroyed, so this object has to outlive whatever uses the
// paths. The autostart folder is only named, not created.
class TempPaths final : public Paths {
public:
    QString appSupportDir() const override { return made("support"); }
    QString cacheDir() const override { return made("cache"); }
    QString tempDir() const override { return cacheDir(); }
    QString autostartDir() const override { return dir_.filePath(QStringLiteral("autostart")); }

private:
    QString made(const char* name) const
    {
        const QString path = dir_.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        return path;
    }
    QTemporaryDir dir_;
};

// Keeps the settings in a map, so that no storage work enters the measured times. A key that was
// not written reads as an invalid QVariant.
class MemoryPreferences final : public Preferences {
public:
    QVariant read(const QString& key) const override { return values_.value(key); }
    bool write(const QString& key, const QVariant& value) override
    {
        values_.insert(key, value);
        return true;
    }
    bool removeAll() override
    {
        values_.clear();
        return true;
    }
    bool flush() override { return true; }

private:
    QMap<QString, QVariant> values_;
};

// A controller that does nothing: speaking and the window are not part of the figure.
class QuietController final : public AgentController {
public:
    void setThinking(bool) override {}
    QCoro::Task<> say(QString) override { co_return; }
    // Answers at once, so a turn can't hang on a question that nobody is there to answer.
    QCoro::Task<Consent> askConsent(QString, QString) override { co_return Consent::no; }
    void startTimer(int) override {}
    QCoro::Task<> openSettings() override { co_return; }
    QCoro::Task<> powerOff() override { co_return; }
};

// Runs a task to its end in a local event loop; rethrows its failure.
template <typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    // The wrapper refers to locals of await(), which is sound because await() does not return
    // before the wrapper has set a result or an error.
    auto wrapper = [](QCoro::Task<T> t, std::optional<T>& out, std::exception_ptr& failure,
                      QEventLoop& l) -> QCoro::Task<> {
        try {
            out.emplace(co_await std::move(t));
        } catch (...) {
            failure = std::current_exception();
        }
        l.quit();
    }(std::move(task), result, error, loop);
    // A QCoro task starts running when it is called and may be over by now. Its quit() then came
    // before the loop ran and has no effect, so exec() would not return.
    if (!result && !error)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

void await(QCoro::Task<> task)
{
    // std::optional cannot hold void, so the task is wrapped in one that gives a bool, and the
    // template above does the waiting.
    auto wrap = [](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    await<bool>(wrap(std::move(task)));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // With 300 values this is index 150, the upper of the two middle ones, with no averaging. The
    // list must not be empty.
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // For p = 0.9 and 300 values the index is 270; the cap keeps p = 1 inside the list.
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;

    // Every request, turn or reference, gets the same pair of replies in turn.
    ordered_json script = ordered_json::array();
    // Each of the 320 rounds uses two pairs, one for the turn and one for the reference: 640
    // pairs, 1280 replies. A round that sent one request more or less would shift the replies of
    // all that follow.
    for (int i = 0; i < 2 * (kWarmup + kRounds); ++i) {
        script.push_back({{"content", kFirstReply}});
        script.push_back({{"content", kSecondReply}});
    }
    QFile replies(work.filePath("replies.json"));
    replies.open(QIODevice::WriteOnly);
    replies.write(QByteArray::fromStdString(script.dump()));
    replies.close();
    // Has to be set before engine.start(), since a process takes its environment when it is
    // launched. The file lives in `work`, which stays until main() ends.
    qputenv("QUIB_STANDIN_REPLIES", replies.fileName().toUtf8());

    auto clock = makeSystemClock();
    TempPaths paths;
    MemoryPreferences store;
    Settings settings(store);
    settings.load();
    settings.update([&] {
        settings.name = QStringLiteral("Ana");
        // With the tea fact below, the memory holds 40 entries before the first turn.
        for (int i = 0; i < 39; ++i)
            settings.memory << QStringLiteral("dato número %1 sobre la usuaria").arg(i);
        settings.memory << QStringLiteral("le gusta el té verde");
    });
    EngineSetup setup;
    setup.systemServers = {QStringLiteral(QUIB_STANDIN_SERVER_PATH)};
    Engine engine(*clock, paths, settings.endpoints, setup);
    QuietController controller;
    QNetworkAccessManager network;
    // Locals are destroyed in reverse order, so the agent goes before the engine, controller and
    // settings it was given.
    Agent agent(engine, settings, controller, *clock, network);

    ModelSpec model;
    model.fileName = QStringLiteral("modelo.gguf");
    // The model is an empty file, put at the path the engine itself works out for this name.
    QDir().mkpath(QFileInfo(engine.modelFile(model)).absolutePath());
    QFile weights(engine.modelFile(model));
    weights.open(QIODevice::WriteOnly);
    weights.close();

    try {
        await(engine.start(model));
        // Eight alternating messages, so that the first round already has a full window of
        // history.
        for (int i = 0; i < 8; ++i)
            agent.history.push_back({QString::fromLatin1(i % 2 ? "assistant" : "user"),
                                     QStringLiteral("una frase de ejemplo de la conversación número %1").arg(i)});

        const QString request = QStringLiteral("recuerda que me gusta el té verde y pon un temporizador de 5 minutos");
        std::vector<double> turns, references, overheads;
        for (int round = 0; round < kWarmup + kRounds; ++round) {
            // The two requests the turn is about to send, for the reference.
            std::vector<Message> first{{QStringLiteral("system"), agent._system()}};
            // The last 8 messages, as the history stands before the turn: with 11 entries `from`
            // is 3. This must be read before handle() runs, or the reference would include the
            // turn it is compared with.
            const size_t from = agent.history.size() > 8 ? agent.history.size() - 8 : 0;
            first.insert(first.end(), agent.history.begin() + qsizetype(from), agent.history.end());
            first.push_back({QStringLiteral("user"), request});
            std::vector<Message> second = first;
            // The first request has 10 messages (system, 8 of history, the user's); this reply and
            // the results below make 12.
            second.push_back({QStringLiteral("assistant"), QString::fromUtf8(kFirstReply)});
            second.push_back({QStringLiteral("user"),
                              QStringLiteral("Resultado de tus acciones:\nAnotado.\nTemporizador de 5 min puesto.\n"
                                             "Ahora responde al usuario con esta información (continue=false salvo "
                                             "que aún necesites otra acción).")});

            QElapsedTimer timer;
            timer.start();
            await(agent.handle(request));
            const double turnMs = double(timer.nsecsElapsed()) / 1e6;

            // Built before the timer restarts, so the cost of the schema stays out of the
            // reference and shows up in the overhead.
            const ordered_json schema = agent._schema();
            timer.restart();
            await(engine.chat(first, schema));
            await(engine.chat(second, schema));
            const double referenceMs = double(timer.nsecsElapsed()) / 1e6;

            if (round >= kWarmup) {
                turns.push_back(turnMs);
                references.push_back(referenceMs);
                // The difference is taken within each round and the median afterwards, so a slow
                // spell that hits both halves of a round largely cancels out. A turn of 12.0 ms
                // against 9.5 ms counts as 2.5 ms.
                overheads.push_back(turnMs - referenceMs);
            }
        }
        await(engine.stop());

        std::printf("rounds: %d\n", kRounds);
        std::printf("turn_ms: %.3f\n", median(turns));
        std::printf("reference_chat_ms: %.3f\n", median(references));
        std::printf("turn_overhead_ms: %.3f\n", median(overheads));
        std::printf("turn_overhead_p90_ms: %.3f\n", percentile(overheads, 0.9));
        // The target is printed for comparison only; missing it does not change the exit code.
        std::printf("turn_overhead_target_ms: 5\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_agent: %s\n", textFormOf(error).toUtf8().constData());
        // The figures are printed after the last request, so a failed run gives this code and no
        // partial results.
        return 1;
    }
    return 0;
}
