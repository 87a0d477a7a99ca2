/*
 * Opens one input at a time as 16 kHz mono 16-bit audio and reports the peak of whatever each read
 * brings. start() ends the previous input through stop(), then onAudio() runs on the device's
 * readyRead and passes peakOf() to the callback. `source_` owns the device behind `io_`, so the
 * two are set and cleared together.
 */
#include "host/speech/input_level_meter.h"

#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quib::host {

namespace {
constexpr int kRateHz = 16000;
// 16000 / 20 = 800 samples, at 2 bytes each 1600 bytes.
constexpr int kStretchBytes = kRateHz / 20 * 2; // 50 ms of 16-bit mono
} // namespace

InputLevelMeter::InputLevelMeter(QObject* parent) : QObject(parent) {}

InputLevelMeter::~InputLevelMeter()
{
    stop();
}

bool InputLevelMeter::start(const QAudioDevice& device)
{
    stop();
    // Qt 6.4's PulseAudio source waits forever for a stream from a device that has gone away.
    if (device.isNull() || !QMediaDevices::audioInputs().contains(device))
        return false;
    QAudioFormat format;
    format.setSampleRate(kRateHz);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    source_ = std::make_unique<QAudioSource>(device, format);
    source_->setBufferSize(kStretchBytes);
    io_ = source_->start();
    if (!io_ || source_->error() != QAudio::NoError) {
        stop();
        return false;
    }
    connect(io_, &QIODevice::readyRead, this, &InputLevelMeter::onAudio);
    return true;
}

void InputLevelMeter::stop()
{
    // Disconnected before the source stops, so that stopping cannot call onAudio() again. `io_` is
    // cleared first because it dangles once the source is gone. Repeated calls do nothing.
    if (io_)
        io_->disconnect(this);
    io_ = nullptr;
    if (source_)
        source_->stop();
    source_.reset();
}

void InputLevelMeter::onAudio()
{
    if (!io_)
        return;
    const QByteArray audio = io_->readAll();
    if (audio.size() >= 2 && onLevel_)
        onLevel_(peakOf(audio));
}

double InputLevelMeter::peakOf(const QByteArray& pcm16)
{
    int peak = 0;
    const qsizetype samples = pcm16.size() / 2;
    for (qsizetype i = 0; i < samples; ++i) {
        qint16 sample;
        // Copied bytewise, since the buffer need not be aligned for 16-bit reads. An odd last byte
        // is left out by the division above.
        std::memcpy(&sample, pcm16.constData() + 2 * i, 2);
        peak = std::max(peak, std::abs(int(sample)));
    }
    // The lowest sample, -32768, gives 32768 / 32767, just above 1, hence the cap; 16384 gives
    // about 0.5.
    return std::min(1.0, peak / 32767.0);
}

} // namespace quib::host
