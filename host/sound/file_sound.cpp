#include "host/sound/file_sound.h"

#include <QAudioSink>
#include <QFile>
#include <QMediaDevices>
#include <QWaveDecoder>

#include <algorithm>
#include <optional>
#include <utility>

namespace quib::host {

namespace {

constexpr qint64 kSinkBufferUs = 100'000;
// The sink's buffer, and the server's own latency on top of it.
constexpr qint64 kTrailingSilenceUs = kSinkBufferUs + 250'000;

// The PCM content of a WAV file and its format; none when the file is not a whole WAV file.
// QWaveDecoder parses the header inside open(); a header still unfinished after it, or data
// shorter than the header says, is a file cut short.
std::optional<std::pair<QAudioFormat, QByteArray>> readWave(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QWaveDecoder decoder(&file);
    bool known = false;
    QObject::connect(&decoder, &QWaveDecoder::formatKnown, [&] { known = true; });
    if (!decoder.open(QIODevice::ReadOnly) || !known || !decoder.audioFormat().isValid())
        return std::nullopt;
    if (decoder.size() > decoder.bytesAvailable())
        return std::nullopt;
    return std::pair{decoder.audioFormat(), decoder.read(decoder.size())};
}

} // namespace

FileSound::FileSound(QUrl source, float volume, QObject* parent)
    : QObject(parent), source_(std::move(source)),
      volume_(volume >= 0 ? std::min(volume, 1.0f) : 0.0f) // NaN too is silence
{
}

FileSound::~FileSound()
{
    if (sink_) {
        sink_->disconnect(this); // nothing ends while it goes
        sink_->stop();
    }
}

bool FileSound::start(const QAudioDevice& chosen)
{
    const auto wave = readWave(source_.toLocalFile());
    if (!wave)
        return false;
    const auto& [format, pcm] = *wave;
    const QAudioDevice device = chosen.isNull() ? QMediaDevices::defaultAudioOutput() : chosen;
    // Qt 6.4's PulseAudio sink waits forever for a stream to a device that has gone away.
    if (device.isNull() || !QMediaDevices::audioOutputs().contains(device))
        return false;

    const char silence = format.sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : char(0);
    audio_.setData(pcm + QByteArray(format.bytesForDuration(kTrailingSilenceUs), silence));
    audio_.open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(device, format);
    sink_->setBufferSize(format.bytesForDuration(kSinkBufferUs));
    sink_->setVolume(volume_);
    sink_->start(&audio_);
    if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
        sink_.reset();
        return false;
    }
    connect(sink_.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        // Idle: everything, the trailing silence included, has gone to the device.
        if (state == QAudio::IdleState || state == QAudio::StoppedState)
            end();
    });
    return true;
}

void FileSound::end()
{
    if (ended_)
        return;
    ended_ = true;
    emit finished();
}

} // namespace quib::host
