#pragma once

#include <QAudioDevice>
#include <QBuffer>
#include <QObject>
#include <QUrl>

#include <memory>

class QAudioSink;

namespace quib::host {

// One WAV file played once, to its very end, on an audio output. The file is read whole before
// it starts. An audio sink that is stopped drops the audio it still holds (for a short sound,
// all of it), so the sound is followed by enough silence to carry its last sample through the
// sink and the server, and the sink is let go only once that silence has gone in too. Main
// thread only.
class FileSound : public QObject {
    Q_OBJECT

public:
    FileSound(QUrl source, float volume, QObject* parent = nullptr);
    ~FileSound() override;

    QUrl source() const { return source_; }
    float volume() const { return volume_; }

    // Starts playing on `device` (none: the system's default output). False when the file is
    // missing, is not a whole PCM WAV file, or the device cannot play it; nothing plays then and
    // finished() never comes.
    bool start(const QAudioDevice& device = {});

signals:
    // Once, when the sound has been heard to its end or the device gave up.
    void finished();

private:
    void end();

    QUrl source_;
    float volume_;
    QBuffer audio_;
    std::unique_ptr<QAudioSink> sink_;
    bool ended_ = false;
};

} // namespace quib::host
