// How soon Quib starts to speak while the model still writes, and how fast it falls silent.
// The app's agent, its sentence-by-sentence speech and Quib's own voice (espeak, pitch shift,
// audio into a private PulseAudio null sink) against the stand-in inference server, which streams
// a three-sentence reply at a set pace (--pace TOKENS_PER_SECOND, 8 by default: a 3B model on a
// laptop CPU). Times run from the start of the turn, when the request is sent:
//   first_sentence_shown_ms   the first sentence reaches the bubble
//   first_audio_ms            the first sample leaves the voice for the audio device
//   reply_complete_ms         the whole reply has arrived (what the user waited for before)
//   first_audio_vs_complete   first_audio_ms / reply_complete_ms (target <= 0.4)
//   first_audio_whole_reply_ms  reference: the reply complete, then the voice's first sample for
//                             the whole text, as a reply was spoken before it streamed
//   stop_to_silence_ms        the turn stopped (the agent's stop and the controller's silence,
//                             as Quib's stop calls them) while it speaks, to the last sound heard
//                             on the sink's monitor (an upper bound: it includes the monitor's own
//                             latency, printed as monitor_latency_ms) (target <= 150)
// Then the real llama-server of QUIB_LLAMA_DIR for correctness: tiny-scripted's reply streamed
// through the agent, sentence by sentence (real_sentences), and tiny-runaway's turn stopped at its
// first sentence: that sentence came while the server still had most of the reply to write
// (real_first_sentence_before_complete), and stop_saves_tokens is what it then had left of its
// 350 and did not write ("/slots": n_remain of the aborted request).
#include "app/platform/clock.h"
#include "app/platform/completer.h"
#include "app/services/agent/agent.h"
#include "app/services/engine/engine.h"
#include "app/services/errors.h"
#include "app/services/settings.h"
#include "app/services/tts/speech_queue.h"
#include "bench/support/bench_seams.h"
#include "host/voice/espeak_synthesizer.h"
#include "host/voice/quib_voice.h"
#include "host/voice/sink_voice_output.h"
#include "tests/host/voice/null_sink.h"
#include "tests/support/real_llama.h"

#include <QAudioSource>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

using namespace quib;
using namespace quib::bench;
using quib::host::EspeakSynthesizer;
using quib::host::QuibVoice;
using quib::host::SinkVoiceOutput;
using quib::test::NullSink;
using quib::test::waitUntil;

namespace {

constexpr int kRuns = 3;
const char* const kRequest = "¿qué tiempo hará mañana en Bilbao?";
const char* const kSay = "Mañana en Bilbao hará unos 22,5 grados y saldrá el sol por la mañana. Por la tarde puede "
                         "llover un poco, así que mejor lleva el paraguas contigo. ¿Quieres que te ponga un "
                         "recordatorio para salir de casa a las 8:30?";

// Milliseconds since `t` started.
double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The moments of one turn, from its start.
struct Moments {
    std::optional<double> shown;
    std::optional<double> firstAudio;
    std::optional<double> complete;
    QStringList sentences;
};

// The agent's controller for this run: every sentence is shown (stamped) and spoken by Quib's
// voice through the same queue the app uses; no window, no consent.
class VoicedController final : public QuietController {
public:
    VoicedController(QuibVoice& voice, const QElapsedTimer& clock, Moments& moments)
        : voice_(voice), clock_(clock), moments_(moments)
    {
    }
    QCoro::Task<> say(QString text) override
    {
        sayPart(std::move(text));
        co_await sayParts();
    }
    void sayPart(QString sentence) override
    {
        if (!moments_.shown)
            moments_.shown = msSince(clock_);
        moments_.sentences << sentence;
        queue_.push(std::move(sentence));
    }
    QCoro::Task<> sayParts() override
    {
        // The agent asks for this once the whole reply has arrived.
        if (!moments_.complete)
            moments_.complete = msSince(clock_);
        co_await queue_.drained();
    }

    // What the controller's silence() does: the voice stops, the waiting sentences go.
    void silence() { queue_.stop(); }

private:
    QCoro::Task<> speak(QString sentence)
    {
        const auto done = std::make_shared<Completer<bool>>();
        voice_.speak(sentence, QStringLiteral("Spanish (Spain)"), QStringLiteral("es-ES"), 0.52f, 650.0f,
                     [done](bool) { done->complete(true); });
        co_await done->wait();
    }

    QuibVoice& voice_;
    const QElapsedTimer& clock_;
    Moments& moments_;
    SpeechQueue queue_{[this](QString s) { return speak(std::move(s)); }, [this] { voice_.stop(); }};
};

// Hears the sink's monitor and keeps when sound was last heard.
class Listener {
public:
    Listener(const NullSink& sink, const QElapsedTimer& clock) : clock_(clock)
    {
        QAudioFormat format;
        format.setSampleRate(16000);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        source_ = std::make_unique<QAudioSource>(sink.monitor(), format);
        source_->setBufferSize(16000 * 2 / 100); // 10 ms
        io_ = source_->start();
        QObject::connect(io_, &QIODevice::readyRead, [this] {
            const QByteArray bytes = io_->readAll();
            const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
            const qsizetype n = bytes.size() / 2;
            double energy = 0;
            for (qsizetype i = 0; i < n; ++i)
                energy += double(samples[i]) * samples[i];
            if (n > 0 && std::sqrt(energy / double(n)) > 300)
                sounds.push_back(msSince(clock_));
        });
    }
    // When sound was heard (blocks of about 10 ms).
    std::vector<double> sounds;
    std::optional<double> firstAfter(double ms) const
    {
        const auto it = std::find_if(sounds.begin(), sounds.end(), [ms](double at) { return at >= ms; });
        return it == sounds.end() ? std::nullopt : std::optional<double>(*it);
    }

private:
    const QElapsedTimer& clock_;
    std::unique_ptr<QAudioSource> source_;
    QIODevice* io_ = nullptr;
};

// Runs `task` in the background, setting `done` at its end (a cancelled turn included).
void launch(QCoro::Task<> task, bool& done)
{
    [](QCoro::Task<> t, bool& finished) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
        finished = true;
    }(std::move(task), done);
}

void print(const char* key, double value)
{
    std::printf("%s: %.1f\n", key, value);
    std::fflush(stdout);
}

QString readFileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// How many pieces (tokens) the stand-in sent for its first reply ("sent N/N").
int firstReplyTokens(const QString& log)
{
    const auto match = QRegularExpression(QStringLiteral("sent (\\d+)/")).match(log);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

ModelSpec placeModel(Engine& engine, const QString& name, const std::optional<QString>& from)
{
    ModelSpec model;
    model.fileName = name;
    QDir().mkpath(QFileInfo(engine.modelFile(model)).absolutePath());
    if (from)
        quib::test::placeTinyModel(name, engine.modelFile(model));
    else
        writeFile(engine.modelFile(model), "standin");
    return model;
}

// The stand-in part: paced turns, then a stop while Quib speaks.
int benchStandIn(double pace, const NullSink& sink)
{
    const QString standIn = QStringLiteral(QUIB_STANDIN_SERVER);
    TempPaths paths;
    const QString replies = paths.cacheDir() + QStringLiteral("/replies.json");
    const QString streamLog = paths.cacheDir() + QStringLiteral("/stream.log");
    nlohmann::ordered_json reply = {{"say", kSay}, {"actions", nlohmann::ordered_json::array()}, {"continue", false}};
    nlohmann::ordered_json script = nlohmann::ordered_json::array();
    for (int i = 0; i < kRuns + 1; ++i)
        script.push_back({{"content", reply.dump()}});
    writeFile(replies, QByteArray::fromStdString(script.dump()));
    qputenv("QUIB_STANDIN_REPLIES", replies.toUtf8());
    qputenv("QUIB_STANDIN_STREAM_LOG", streamLog.toUtf8());
    qputenv("QUIB_STANDIN_PIECE_MS", QByteArray::number(qRound(1000.0 / pace)));

    auto clock = makeSystemClock();
    MemoryPreferences store;
    Settings settings(store);
    settings.load();
    EngineSetup setup;
    setup.systemServers = {standIn};
    Engine engine(*clock, paths, settings.endpoints, setup);
    await(engine.start(placeModel(engine, QStringLiteral("standin.gguf"), std::nullopt)));

    auto output = std::make_unique<SinkVoiceOutput>(sink.output());
    SinkVoiceOutput* out = output.get();
    QuibVoice voice(std::make_unique<EspeakSynthesizer>(), std::move(output), host::timerScheduler());
    QElapsedTimer sinceStart;
    Moments moments;
    out->setWriteTap([&](qint64) {
        if (!moments.firstAudio)
            moments.firstAudio = msSince(sinceStart);
    });
    VoicedController controller(voice, sinceStart, moments);
    QNetworkAccessManager network;
    Agent agent(engine, settings, controller, *clock, network);

    // The voice alone, for the reference: its first sample for the whole text.
    std::vector<double> voiceFirst;
    for (int i = 0; i < kRuns; ++i) {
        moments = {};
        bool done = false;
        sinceStart.start();
        voice.speak(QString::fromUtf8(kSay), QStringLiteral("Spanish (Spain)"), QStringLiteral("es-ES"), 0.52f, 650.0f,
                    [&](bool) { done = true; });
        waitUntil([&] { return moments.firstAudio.has_value(); }, 5000);
        voice.stop();
        waitUntil([&] { return done; }, 1000);
        if (moments.firstAudio)
            voiceFirst.push_back(*moments.firstAudio);
    }

    std::vector<double> shown, firstAudio, complete, ratio, reference;
    QStringList said;
    for (int i = 0; i < kRuns; ++i) {
        moments = {};
        sinceStart.start();
        await(agent.handle(QString::fromUtf8(kRequest)));
        if (!moments.shown || !moments.firstAudio || !moments.complete) {
            std::fprintf(stderr, "bench_first_word: a turn went unheard\n");
            return 1;
        }
        shown.push_back(*moments.shown);
        firstAudio.push_back(*moments.firstAudio);
        complete.push_back(*moments.complete);
        ratio.push_back(*moments.firstAudio / *moments.complete);
        said = moments.sentences;
    }
    const double completeMs = median(complete);
    std::printf("pace_tokens_per_s: %.1f\n", pace);
    std::printf("reply_tokens: %d\n", firstReplyTokens(readFileText(streamLog)));
    std::printf("sentences: %lld (%s)\n", qlonglong(said.size()),
                said.join(QStringLiteral(" | ")).toUtf8().constData());
    print("first_sentence_shown_ms", median(shown));
    print("first_audio_ms", median(firstAudio));
    print("reply_complete_ms", completeMs);
    std::printf("first_audio_vs_complete: %.2f\n", median(ratio));
    std::printf("first_audio_vs_complete_target: 0.4\n");
    print("first_audio_whole_reply_ms", completeMs + median(voiceFirst));

    // Stopped while it speaks its first sentence.
    Listener listener(sink, sinceStart);
    moments = {};
    bool ended = false;
    sinceStart.start();
    launch(agent.handle(QString::fromUtf8(kRequest)), ended);
    // Well into the first sentence: its audio has been heard for a while.
    waitUntil([&] { return moments.firstAudio && msSince(sinceStart) > *moments.firstAudio + 600; }, 30000);
    const double stopAt = msSince(sinceStart);
    agent.stop();
    controller.silence();
    waitUntil([&] { return ended; }, 5000);
    waitUntil([] { return false; }, 1000); // anything still to be heard
    const std::optional<double> heard = moments.firstAudio ? listener.firstAfter(*moments.firstAudio) : std::nullopt;
    if (!heard || listener.sounds.back() < stopAt - 200) {
        std::fprintf(stderr, "bench_first_word: the stopped turn was not heard on the sink's monitor\n");
        return 1;
    }
    const double lastSound = listener.sounds.back();
    print("stop_to_silence_ms", std::max(0.0, lastSound - stopAt));
    std::printf("stop_to_silence_target_ms: 150\n");
    print("monitor_latency_ms", *heard - *moments.firstAudio);
    std::printf("stop_turn_ended: %s\n", ended ? "yes" : "no");
    std::printf("stop_closed_request: %s\n", readFileText(streamLog).contains(QStringLiteral("closed")) ? "yes" : "no");
    await(engine.stop());
    return 0;
}

// A controller that only notes when sentences came and the reply was complete; on the first
// sentence it may stop the turn.
class NotingController final : public QuietController {
public:
    explicit NotingController(const QElapsedTimer& clock) : clock_(clock) {}
    QCoro::Task<> say(QString text) override
    {
        sayPart(std::move(text));
        co_await sayParts();
    }
    void sayPart(QString sentence) override
    {
        if (!shown)
            shown = msSince(clock_);
        sentences << sentence;
        if (onFirst)
            std::exchange(onFirst, nullptr)();
    }
    QCoro::Task<> sayParts() override
    {
        complete = msSince(clock_);
        co_return;
    }

    std::optional<double> shown;
    std::optional<double> complete;
    QStringList sentences;
    std::function<void()> onFirst;

private:
    const QElapsedTimer& clock_;
};

// The first slot of the server on `port`, once it has stopped processing.
nlohmann::json idleSlot(int port)
{
    QNetworkAccessManager http;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/slots").arg(port));
    QElapsedTimer waited;
    waited.start();
    nlohmann::json slot;
    while (waited.elapsed() < 60000) {
        std::unique_ptr<QNetworkReply> answer(http.get(QNetworkRequest(url)));
        waitUntil([&] { return answer->isFinished(); }, 5000);
        const auto all = nlohmann::json::parse(answer->readAll().toStdString(), nullptr, false);
        if (all.is_array() && !all.empty() && all[0].is_object()) {
            slot = all[0];
            if (!slot.value("is_processing", true))
                break;
        }
        waitUntil([] { return false; }, 100);
    }
    return slot;
}

// The real server: a streamed turn, then a stopped one.
int benchRealServer()
{
    if (!quib::test::realLlamaDir()) {
        std::printf("real_server: skipped (%s)\n", quib::test::kNoRealLlama);
        return 0;
    }
    TempPaths paths;
    auto clock = makeSystemClock();
    MemoryPreferences store;
    Settings settings(store);
    settings.load();
    EngineSetup setup;
    setup.systemServers = {*quib::test::slotsReportingServer(paths.cacheDir())};
    Engine engine(*clock, paths, settings.endpoints, setup);
    QElapsedTimer sinceStart;
    NotingController controller(sinceStart);
    QNetworkAccessManager network;
    Agent agent(engine, settings, controller, *clock, network);

    await(engine.start(placeModel(engine, QStringLiteral("tiny-scripted.gguf"), QStringLiteral("real"))));
    sinceStart.start();
    await(agent.handle(QString::fromUtf8(kRequest)));
    std::printf("real_sentences: %s\n", controller.sentences.join(QStringLiteral(" | ")).toUtf8().constData());
    print("real_reply_complete_ms", controller.complete.value_or(-1));
    await(engine.stop());

    // tiny-runaway never closes its "say": unstopped it writes all 350 tokens.
    await(engine.start(placeModel(engine, QStringLiteral("tiny-runaway.gguf"), QStringLiteral("real"))));
    controller.shown.reset();
    controller.onFirst = [&] { agent.stop(); };
    bool cancelled = false;
    sinceStart.start();
    try {
        await(agent.handle(QString::fromUtf8(kRequest)));
    } catch (const TurnCancelled&) {
        cancelled = true;
    }
    const nlohmann::json slot = idleSlot(*engine.port());
    const auto next = slot.value("next_token", nlohmann::json::object());
    // Stopped at its first sentence, the server still had most of the reply to write: that
    // sentence was shown while the model wrote, not after.
    std::printf("real_first_sentence_before_complete: %s\n", next.value("n_remain", 0) > 0 ? "yes" : "no");
    print("real_first_sentence_shown_ms", controller.shown.value_or(-1));
    std::printf("stop_turn_cancelled: %s\n", cancelled ? "yes" : "no");
    std::printf("stop_tokens_generated: %d\n", next.value("n_decoded", -1));
    std::printf("stop_saves_tokens: %d\n", next.value("n_remain", -1));
    await(engine.stop());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    double pace = 8;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--pace")
            pace = std::max(0.5, QByteArray(argv[i + 1]).toDouble());
    NullSink sink;
    if (!sink.ok()) {
        std::printf("first_word: skipped, %s\n", sink.why().c_str());
        return 0;
    }
    try {
        if (const int status = benchStandIn(pace, sink))
            return status;
        return benchRealServer();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_first_word: %s\n", textFormOf(error).toUtf8().constData());
        return 1;
    }
}
