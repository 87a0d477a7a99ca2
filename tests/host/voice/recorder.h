/*
 * Collects raw bytes from a capture device as the event loop reports them, and returns them on
 * stop as floats from -1 to just under 1.
 */
#pragma once

#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>

#include <memory>
#include <vector>

namespace quib::test {

// Records mono 16-bit audio from a capture device while the event loop runs.
class Recorder {
public:
    Recorder(const QAudioDevice& device, int rate) : rate_(rate)
    {
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        source_ = std::make_unique<QAudioSource>(device, format);
    }
    bool start()
    {
        io_ = source_->start();
        if (!io_)
            return false;
        // The handler holds `this`, so the recorder must not move once started.
        QObject::connect(io_, &QIODevice::readyRead, [this] { bytes_ += io_->readAll(); });
        return true;
    }
    // Needs a start() that returned true, as `io_` is null before.
    std::vector<float> stop()
    {
        // Fetches what came after the last readyRead; this has to precede stopping the source.
        bytes_ += io_->readAll();
        source_->stop();
        std::vector<float> out(size_t(bytes_.size() / 2));
        const auto* s = reinterpret_cast<const qint16*>(bytes_.constData());
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = float(s[i]) / 32768.0f;
        return out;
    }
    int rate() const { return rate_; }

private:
    int rate_;
    std::unique_ptr<QAudioSource> source_;
    QIODevice* io_ = nullptr;
    QByteArray bytes_;
};

} // namespace quib::test
