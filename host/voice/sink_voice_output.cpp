/*
 * Moves scheduled buffers through the pitch shifter into an outbox, and from there into the audio
 * sink. pump() does all the moving, called on play, on new input, on engine start and by a timer
 * that stops when no work is left. Progress is kept in frames: a queued buffer records where it
 * ends, and its completion runs once the written count gets there. connect() has to supply a
 * format before startEngine() can succeed.
 */
#include "host/voice/sink_voice_output.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>

namespace quib::host {

namespace {

// Much longer than the pump interval, so a late tick does not leave the device without audio.
constexpr int kDeviceBufferMs = 120;
constexpr int kPumpIntervalMs = 10;
// With nothing new for this long the sentence is taken to be over (or stalled) and the shifter's
// tail is flushed out; earlier would pad the middle of a sentence with silence.
constexpr int kFlushAfterIdleMs = 30;
constexpr int kChunkFrames = 1024;

} // namespace

SinkVoiceOutput::SinkVoiceOutput(std::optional<QAudioDevice> device, QObject* parent)
    : QObject(parent), device_(std::move(device))
{
    pumpTimer_.setInterval(kPumpIntervalMs);
    pumpTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pumpTimer_, &QTimer::timeout, this, &SinkVoiceOutput::pump);
    // Started here because elapsed() has no defined result on a timer that never ran.
    sinceInput_.start();
}

SinkVoiceOutput::~SinkVoiceOutput()
{
    stopEngine();
}

bool SinkVoiceOutput::isRunning() const
{
    return sink_ && io_ && sink_->state() != QAudio::StoppedState;
}

bool SinkVoiceOutput::startEngine()
{
    stopEngine();
    if (!format_ || format_->channels <= 0 || format_->sampleRate <= 0)
        return false;
    const QAudioDevice device = device_ ? *device_ : QMediaDevices::defaultAudioOutput();
    // Qt 6.4's PulseAudio sink waits forever for a stream to a device that has gone away.
    if (device.isNull() || !QMediaDevices::audioOutputs().contains(device))
        return false;
    QAudioFormat format;
    format.setSampleRate(format_->sampleRate);
    format.setChannelCount(format_->channels);
    format.setSampleFormat(QAudioFormat::Float);
    sink_ = std::make_unique<QAudioSink>(device, format);
    // Four bytes per float sample: 22050 Hz mono gives 22050 * 4 * 120 / 1000 = 10584 bytes.
    sink_->setBufferSize(qsizetype(format_->sampleRate) * format_->channels * 4 * kDeviceBufferMs / 1000);
    io_ = sink_->start();
    if (!io_ || sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
        io_ = nullptr;
        sink_.reset();
        return false;
    }
    // Buffers may have been scheduled while the engine was down; if the player is on, they start
    // moving now.
    pump();
    return true;
}

void SinkVoiceOutput::stopEngine()
{
    if (sink_)
        sink_->stop();
    // The sink owns the device behind io_, so this pointer must not outlive it.
    io_ = nullptr;
    sink_.reset();
}

void SinkVoiceOutput::connect(const PcmFormat& format)
{
    // Completions are moved out and run last, because one may call back into this object and must
    // then find the new format and empty counters.
    std::vector<std::function<void()>> given;
    for (auto& item : queue_)
        given.push_back(std::move(item.completion));
    queue_.clear();
    fed_ = 0;
    scheduledFrames_ = fedFrames_ = writtenFrames_ = 0;
    flushed_ = false;
    outbox_.clear();
    outboxOffset_ = 0;
    format_ = format;
    shifter_.configure(format.sampleRate, std::max(format.channels, 1));
    for (auto& completion : given)
        if (completion)
            completion();
}

void SinkVoiceOutput::setPitchCents(float cents)
{
    shifter_.setCents(cents);
}

void SinkVoiceOutput::play()
{
    playing_ = true;
    pump();
}

// Leaves the sink open, so frames already written to the device can still sound; only audio not
// yet handed over is dropped.
void SinkVoiceOutput::stopPlayer()
{
    playing_ = false;
    pumpTimer_.stop();
    queue_.clear();
    fed_ = 0;
    scheduledFrames_ = fedFrames_ = writtenFrames_ = 0;
    flushed_ = false;
    outbox_.clear();
    outboxOffset_ = 0;
    shifter_.clear();
}

void SinkVoiceOutput::schedule(PcmBuffer buffer, std::function<void()> completion)
{
    const int channels = format_ ? std::max(format_->channels, 1) : 1;
    std::vector<float> samples = interleavedFloats(buffer);
    if (buffer.format.channels != channels)
        samples.clear();   // not playable under this wiring; it completes without sound
    // A running total: buffers of 1000 and 500 frames end at 1000 and 1500. An empty buffer shares
    // its predecessor's end, and so still completes in order.
    scheduledFrames_ += qint64(samples.size()) / channels;
    queue_.push_back({std::move(samples), scheduledFrames_, std::move(completion)});
    // Each arrival puts off the flush, which would otherwise put silence between two buffers of
    // one sentence.
    sinceInput_.restart();
    if (playing_)
        pump();
}

bool SinkVoiceOutput::hasWork() const
{
    // Fed buffers stay in the queue until they complete, so the timer keeps running while the
    // shifter still holds their last frames.
    return !queue_.empty() || outboxOffset_ < outbox_.size() || shifter_.available() > 0;
}

void SinkVoiceOutput::pump()
{
    if (!playing_ || !format_) {
        pumpTimer_.stop();
        return;
    }
    const int channels = std::max(format_->channels, 1);
    const qint64 bytesPerFrame = qint64(channels) * 4;

    if (isRunning()) {
        // Each pass takes one step, with output before input: a new buffer is fed only when the
        // outbox and the shifter's ready output are both empty. This keeps little shifted audio
        // waiting when the device is full.
        for (;;) {
            // Hand over what the shifter made, as far as the device has room.
            if (outboxOffset_ >= outbox_.size() && shifter_.available() > 0) {
                outbox_.resize(size_t(kChunkFrames) * channels);
                const int got = shifter_.receive(outbox_.data(), kChunkFrames);
                outbox_.resize(size_t(got) * channels);
                outboxOffset_ = 0;
            }
            if (outboxOffset_ < outbox_.size()) {
                // Rounded down so that a frame is never split: 1003 free bytes in stereo make 125
                // frames.
                const qint64 room = sink_->bytesFree() / bytesPerFrame;
                const qint64 left = qint64(outbox_.size() - outboxOffset_) / channels;
                const qint64 frames = std::min(room, left);
                // The device is full; the rest stays in the outbox for the next tick.
                if (frames <= 0)
                    break;
                const qint64 bytes = io_->write(reinterpret_cast<const char*>(outbox_.data() + outboxOffset_),
                                                frames * bytesPerFrame);
                const qint64 written = std::max<qint64>(bytes, 0) / bytesPerFrame;
                if (written <= 0)
                    break;
                outboxOffset_ += size_t(written) * channels;
                writtenFrames_ += written;
                if (tap_)
                    tap_(written);
                continue;
            }
            // Feed the next scheduled buffer.
            if (fed_ < queue_.size()) {
                const auto& samples = queue_[fed_].samples;
                shifter_.put(samples.data(), int(samples.size() / channels));
                fedFrames_ = queue_[fed_].endFrame;
                ++fed_;
                // New input refills the shifter's window, so another flush will be due after it.
                flushed_ = false;
                continue;
            }
            // Nothing new for a while: push the tail out of the shifter's window.
            if (!flushed_ && fedFrames_ > writtenFrames_ && sinceInput_.elapsed() >= kFlushAfterIdleMs) {
                shifter_.flush();
                flushed_ = true;
                continue;
            }
            break;
        }
    }

    // A buffer is complete once its last frame has come out of the shifter into the device.
    const bool drained = flushed_ && shifter_.available() == 0 && outboxOffset_ >= outbox_.size();
    // The shifter need not return exactly as many frames as it took. If 1000 were fed and 990 came
    // out, the buffer ending at 1000 would never complete without this step.
    if (drained)
        writtenFrames_ = fedFrames_;
    if (!isRunning()) {
        // The device went away: what is queued can never play, and must not hang the caller.
        fed_ = queue_.size();
        // Raising the written count to the scheduled total lets the loop below complete every
        // queued buffer.
        fedFrames_ = writtenFrames_ = scheduledFrames_;
        outbox_.clear();
        outboxOffset_ = 0;
        shifter_.clear();
        flushed_ = true;
    }
    // Collected first and run at the very end, since a completion may schedule more or stop the
    // player, which changes the queue and the timer.
    std::vector<std::function<void()>> complete;
    // Checking fed_ keeps front() off an empty queue, and stops a buffer from completing before it
    // was fed, even if its end is already reached.
    while (fed_ > 0 && queue_.front().endFrame <= writtenFrames_) {
        complete.push_back(std::move(queue_.front().completion));
        queue_.pop_front();
        --fed_;
    }
    if (hasWork() || (!flushed_ && fedFrames_ > writtenFrames_)) {
        if (!pumpTimer_.isActive())
            pumpTimer_.start();
    } else {
        pumpTimer_.stop();
    }
    for (auto& completion : complete)
        if (completion)
            completion();
}

} // namespace quib::host
