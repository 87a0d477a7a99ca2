#pragma once

#include <QAudioDevice>
#include <QObject>

#include <functional>
#include <memory>

class QAudioSource;
class QIODevice;

namespace quib::host {

// How loud an input device is right now, for the settings' level meter: the peak of each
// stretch of about 50 ms, 0 (silence) … 1 (full scale), told on the main thread.
class InputLevelMeter : public QObject {
    Q_OBJECT
public:
    using LevelCallback = std::function<void(double level)>;

    explicit InputLevelMeter(QObject* parent = nullptr);
    ~InputLevelMeter() override;

    void setOnLevel(LevelCallback onLevel) { onLevel_ = std::move(onLevel); }
    // Listens to `device` instead of the one before; false when it cannot be opened.
    bool start(const QAudioDevice& device);
    void stop();
    bool isRunning() const { return source_ != nullptr; }

    // The peak of 16-bit samples, 0 … 1.
    static double peakOf(const QByteArray& pcm16);

private:
    void onAudio();

    std::unique_ptr<QAudioSource> source_;
    QIODevice* io_ = nullptr;
    LevelCallback onLevel_;
};

} // namespace quib::host
