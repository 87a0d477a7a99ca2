#include "host/voice/espeak_synthesizer.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstring>

namespace quib::host {

namespace {

// Shorter chunks reach the player sooner; espeak's own default is 200 ms.
constexpr int kChunkMs = 50;
constexpr int kSlowestWpm = 80;
constexpr int kNormalWpm = 175;
constexpr int kFastestWpm = 450;
constexpr size_t kSpaceBandBytes = 64 * 1024;

struct RenderContext {
    quint64 serial;
    const std::atomic<quint64>* cancelledUpTo;
    const SpeechSynthesizer::BufferCallback* onBuffer;
    int sampleRate;
    bool cancelled() const { return serial <= cancelledUpTo->load(); }
};

// espeak calls back synchronously on the rendering thread, so the job rides in a thread local.
thread_local RenderContext* tCurrent = nullptr;

int onSynth(short* wav, int samples, espeak_EVENT*)
{
    RenderContext* ctx = tCurrent;
    if (!ctx || ctx->cancelled())
        return 1;   // abandons the rest of the utterance
    if (wav && samples > 0) {
        PcmBuffer buffer{{ctx->sampleRate, 1, SampleType::int16, true},
                         QByteArray(reinterpret_cast<const char*>(wav), qsizetype(samples) * 2)};
        (*ctx->onBuffer)(std::move(buffer));
    }
    return 0;
}

QString nfc(const char* utf8)
{
    return QString::fromUtf8(utf8).normalized(QString::NormalizationForm_C);
}

struct NamedVoice {
    QString name;   // display name, NFC
    QString id;     // what espeak selects it by
};

// espeak-ng for the whole process. Never terminated: espeak_Terminate of this version can hang
// waiting for a thread of its own, and the library is needed until the process ends anyway.
struct Runtime {
    int sampleRate = 0;   // 0: espeak-ng could not start
    std::vector<NamedVoice> voices;
    std::vector<NamedVoice> variants;
};

std::mutex& espeakMutex()
{
    static std::mutex mutex;
    return mutex;
}

const Runtime& runtime()
{
    static const Runtime r = [] {
        Runtime out;
        std::lock_guard lock(espeakMutex());
        out.sampleRate = std::max(espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, kChunkMs, nullptr, 0), 0);
        if (out.sampleRate == 0)
            return out;
        espeak_SetSynthCallback(onSynth);
        for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v)
            out.voices.push_back({nfc((*v)->name), QString::fromUtf8((*v)->name)});
        espeak_VOICE variants{};
        variants.languages = "variant";
        for (const espeak_VOICE** v = espeak_ListVoices(&variants); v && *v; ++v) {
            QString file = QString::fromUtf8((*v)->identifier);
            file.remove(0, file.lastIndexOf(QLatin1Char('/')) + 1);
            out.variants.push_back({nfc((*v)->name), file});
        }
        return out;
    }();
    return r;
}

void selectVoice(const Utterance& utterance)
{
    if (utterance.voice && espeak_SetVoiceByName(utterance.voice->toUtf8().constData()) == EE_OK)
        return;
    // espeak spells languages in lower case ("es-es"); it falls back to the bare language itself.
    const QByteArray language = utterance.language.toLower().replace('_', '-').toUtf8();
    espeak_VOICE wanted{};
    wanted.languages = language.constData();
    if (!language.isEmpty() && espeak_SetVoiceByProperties(&wanted) == EE_OK)
        return;
    espeak_SetVoiceByName("en");   // the system default voice
}

} // namespace

EspeakSynthesizer::EspeakSynthesizer()
{
    worker_ = std::thread([this] { run(); });
}

EspeakSynthesizer::~EspeakSynthesizer()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        cancelledUpTo_ = lastSerial_;
    }
    wake_.notify_all();
    worker_.join();
}

int EspeakSynthesizer::wordsPerMinute(float rate)
{
    const float r = std::clamp(rate, 0.0f, 1.0f);
    if (r <= 0.5f)
        return int(std::lround(kSlowestWpm + (kNormalWpm - kSlowestWpm) * (r / 0.5f)));
    return int(std::lround(kNormalWpm + (kFastestWpm - kNormalWpm) * ((r - 0.5f) / 0.5f)));
}

std::optional<QString> EspeakSynthesizer::voiceNamed(const QString& name)
{
    const Runtime& c = runtime();
    const QString wanted = name.normalized(QString::NormalizationForm_C);
    for (const NamedVoice& v : c.voices)
        if (v.name == wanted)
            return v.id;
    // "Voice+Variant": the variant's display name, selected by its file name.
    const qsizetype plus = wanted.lastIndexOf(QLatin1Char('+'));
    if (plus <= 0)
        return std::nullopt;
    const QString base = wanted.left(plus);
    const QString variant = wanted.mid(plus + 1);
    const auto voice = std::find_if(c.voices.begin(), c.voices.end(), [&](const NamedVoice& v) { return v.name == base; });
    const auto var = std::find_if(c.variants.begin(), c.variants.end(), [&](const NamedVoice& v) { return v.name == variant; });
    if (voice == c.voices.end() || var == c.variants.end())
        return std::nullopt;
    return voice->id + QLatin1Char('+') + var->id;
}

void EspeakSynthesizer::write(const Utterance& utterance, BufferCallback onBuffer)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{++lastSerial_, utterance, std::move(onBuffer)});
    }
    wake_.notify_all();
}

void EspeakSynthesizer::stopSpeaking()
{
    std::lock_guard lock(mutex_);
    cancelledUpTo_ = lastSerial_;
    jobs_.clear();
}

void EspeakSynthesizer::run()
{
    // espeak-ng 1.51 can scan up the stack past the end of a word until it meets a space; on a
    // fresh thread that runs off the top of the stack. A band of spaces above its frames, in
    // memory this thread owns, stops the scan harmlessly.
    volatile char spaces[kSpaceBandBytes];
    for (auto& c : spaces)
        c = ' ';
    const int rate = runtime().sampleRate;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
            if (quit_)
                break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (job.serial <= cancelledUpTo_.load())
            continue;
        if (rate <= 0) {
            job.onBuffer(std::nullopt);
            continue;
        }
        render(job, rate);
    }
}

void EspeakSynthesizer::render(Job& job, int sampleRate)
{
    espeak_ERROR result = EE_OK;
    // Blank text has nothing to say (espeak would still hand out a breath of silence).
    if (!job.utterance.text.trimmed().isEmpty()) {
        std::lock_guard lock(espeakMutex());
        RenderContext ctx{job.serial, &cancelledUpTo_, &job.onBuffer, sampleRate};
        tCurrent = &ctx;
        selectVoice(job.utterance);
        espeak_SetParameter(espeakRATE, wordsPerMinute(job.utterance.rate), 0);
        const QByteArray text = job.utterance.text.toUtf8();
        result = espeak_Synth(text.constData(), size_t(text.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                              nullptr, nullptr);
        tCurrent = nullptr;
    }
    if (job.serial <= cancelledUpTo_.load())
        return;
    if (result != EE_OK) {
        job.onBuffer(std::nullopt);
        return;
    }
    job.onBuffer(PcmBuffer{{sampleRate, 1, SampleType::int16, true}, {}});
}

} // namespace quib::host
