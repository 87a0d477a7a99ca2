#pragma once

#include "host/voice/pitch_shifter.h"
#include "host/voice/voice_output.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QAudioSink;
class QIODevice;

namespace quib::host {

// The voice's audio graph on Qt Multimedia: scheduled buffers go through the pitch shifter and
// are pushed into a QAudioSink (PulseAudio or PipeWire underneath). Main thread only.
class SinkVoiceOutput final : public QObject, public VoiceOutput {
    Q_OBJECT
public:
    // `device` none: the system's default output at each start.
    explicit SinkVoiceOutput(std::optional<QAudioDevice> device = std::nullopt, QObject* parent = nullptr);
    ~SinkVoiceOutput() override;

    bool isRunning() const override;
    bool startEngine() override;
    void stopEngine() override;
    // Buffers still queued under the previous format are given up (their completions run).
    void connect(const PcmFormat& format) override;
    void setPitchCents(float cents) override;
    bool isPlaying() const override { return playing_; }
    void play() override;
    void stopPlayer() override;
    void schedule(PcmBuffer buffer, std::function<void()> completion) override;

    // Told the number of frames each time audio is handed to the device (for measurements).
    void setWriteTap(std::function<void(qint64 frames)> tap) { tap_ = std::move(tap); }

private:
    struct Scheduled {
        std::vector<float> samples;   // interleaved in the wired channel count
        qint64 endFrame = 0;          // position of its last frame in the player's input
        std::function<void()> completion;
    };

    void pump();
    bool hasWork() const;

    std::optional<QAudioDevice> device_;
    std::unique_ptr<QAudioSink> sink_;
    QIODevice* io_ = nullptr;
    std::optional<PcmFormat> format_;
    PitchShifter shifter_;
    std::deque<Scheduled> queue_;   // fed ones first, then the ones not fed yet
    size_t fed_ = 0;                // how many of queue_ went into the shifter
    qint64 scheduledFrames_ = 0;
    qint64 fedFrames_ = 0;
    qint64 writtenFrames_ = 0;
    bool flushed_ = false;
    bool playing_ = false;
    std::vector<float> outbox_;     // shifted audio the device had no room for yet
    size_t outboxOffset_ = 0;
    QElapsedTimer sinceInput_;
    QTimer pumpTimer_;
    std::function<void(qint64)> tap_;
};

} // namespace quib::host
